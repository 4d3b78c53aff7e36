'use strict';
// Figures of the benchmark scripts: the machine may be shared, so timings
// are reported as medians.

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const mib = (bytes) => (bytes / (1024 * 1024)).toFixed(1);

module.exports = {median, mib};
