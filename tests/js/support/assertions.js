'use strict';
// Assertions the JavaScript tests share.
const assert = require('node:assert/strict');

// Calls `call`, which must throw an Error with this code and message
// synchronously and return nothing; `label` names the case in a failure.
function expectError(call, code, message, label) {
  let returned;
  assert.throws(
      () => {
        returned = call();
      },
      (error) => {
        assert.ok(error instanceof Error, label);
        assert.equal(error.code, code, label);
        assert.equal(error.message, message, label);
        return true;
      },
      label);
  assert.equal(returned, undefined, label);
}

// Every own key of a result object is a plain data property, as an object
// literal's would be; `where` names the object in a failure.
function assertPlainDataProperties(object, where) {
  for (const key of Object.keys(object)) {
    const descriptor = Object.getOwnPropertyDescriptor(object, key);
    assert.ok(
        descriptor.writable && descriptor.enumerable && descriptor.configurable,
        `${where}.${key} must be writable, enumerable and configurable`);
    assert.equal(descriptor.get, undefined);
  }
}

module.exports = {
  assertPlainDataProperties,
  expectError,
};
