// The one asynchronous call pattern of every export: the call checks and
// copies its arguments into a task record on the JavaScript thread, the
// record is computed on a host worker thread, and the completion settles the
// call's Promise on the JavaScript thread and releases everything.
//
// A task record is a movable type with:
//   using Value = ...;                       // what the compute produces
//   lumbra::napi::AddonResult<Value> compute();              // worker thread
//   static lumbra::napi::AddonResult<napi_value> to_js(napi_env, Value&&);
// compute() touches no JavaScript value; to_js() runs on the JavaScript thread
// and its error rejects the Promise.
#pragma once

#include <node_api.h>

#include <memory>
#include <optional>
#include <utility>

#include "napi/addon_error.h"

namespace lumbra::audio {

using napi::AddonError;
using napi::AddonResult;

// What one export call hands to the host's asynchronous work. One thread at a
// time touches it: the JavaScript thread while queueing, one worker during the
// compute, the JavaScript thread again in the completion, which frees it.
template <typename Task>
struct TaskWork {
  std::optional<Task> task;  // the copied inputs, released first in the completion
  napi_deferred deferred = nullptr;
  std::optional<AddonResult<typename Task::Value>> result;
  napi_async_work work = nullptr;
};

namespace task_detail {

// Rejections and the common completion steps, shared by every task type.
void reject_cancelled(napi_env env, napi_deferred deferred);
void reject_status(napi_env env, napi_deferred deferred, napi_status status);
void reject_with(napi_env env, napi_deferred deferred, const AddonError& error);
void resolve_with(napi_env env, napi_deferred deferred, napi_value value);
void delete_work(napi_env env, napi_async_work work);
// Settles a Promise nobody will see, so the host frees its deferred after a
// queueing step failed.
void abandon_deferred(napi_env env, napi_deferred deferred);

template <typename Task>
void execute(napi_env, void* data) noexcept {
  auto* work = static_cast<TaskWork<Task>*>(data);
  try {
    work->result.emplace(work->task->compute());
  } catch (...) {
    work->result.emplace(std::unexpected(napi::current_exception_error()));
  }
}

template <typename Task>
void complete(napi_env env, napi_status status, void* data) noexcept {
  std::unique_ptr<TaskWork<Task>> work{static_cast<TaskWork<Task>*>(data)};
  const napi_deferred deferred = work->deferred;
  const napi_async_work handle = work->work;
  try {
    if (status == napi_cancelled) {
      reject_cancelled(env, deferred);
    } else if (status != napi_ok) {
      reject_status(env, deferred, status);
    } else if (!work->result) {
      reject_with(env, deferred, AddonError{napi_generic_failure, "task was not computed"});
    } else if (!*work->result) {
      reject_with(env, deferred, work->result->error());
    } else {
      AddonResult<napi_value> value = Task::to_js(env, std::move(**work->result));
      if (value)
        resolve_with(env, deferred, *value);
      else
        reject_with(env, deferred, value.error());
    }
  } catch (...) {
    reject_with(env, deferred, napi::current_exception_error());
  }
  work->task.reset();
  delete_work(env, handle);
}

}  // namespace task_detail

// Queues the task and returns the Promise of its result. A refusal of any of
// the four queueing steps (the `undefined` name, the Promise, the work, the
// queue) is returned as an error naming that step: the copied inputs are
// released then and no Promise reaches the caller.
template <typename Task>
AddonResult<napi_value> queue_task(napi_env env, Task task) {
  napi_value name = nullptr;
  if (napi_status status = napi_get_undefined(env, &name); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get the async resource name"});
  auto work = std::make_unique<TaskWork<Task>>();
  work->task.emplace(std::move(task));
  napi_value promise = nullptr;
  if (napi_status status = napi_create_promise(env, &work->deferred, &promise); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create the promise"});
  if (napi_status status =
          napi_create_async_work(env, promise, name, task_detail::execute<Task>,
                                 task_detail::complete<Task>, work.get(), &work->work);
      status != napi_ok) {
    task_detail::abandon_deferred(env, work->deferred);
    return std::unexpected(AddonError{status, "Failed to create the async work"});
  }
  if (napi_status status = napi_queue_async_work(env, work->work); status != napi_ok) {
    napi_delete_async_work(env, work->work);
    task_detail::abandon_deferred(env, work->deferred);
    return std::unexpected(AddonError{status, "Failed to queue the async work"});
  }
  work.release();  // the completion owns it now
  return promise;
}

}  // namespace lumbra::audio
