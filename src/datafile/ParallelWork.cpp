#include "ParallelWork.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "DataSource.h"

int DataWorkThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return int(std::clamp(n, 1u, 8u));
}

void RunOnThreads(int threads, const std::function<void(int)>& work) {
  std::vector<std::thread> others;
  others.reserve(size_t(std::max(0, threads - 1)));
  for (int t = 1; t < threads; ++t) others.emplace_back(work, t);
  work(0);
  for (std::thread& th : others) th.join();
}

std::vector<std::unique_ptr<CDataSourceReader>> CreateExtraReaders(CDataSource& source, int threads) {
  std::vector<std::unique_ptr<CDataSourceReader>> extra;
  if (threads <= 1 || !source.HasIndependentReaders()) return extra;
  for (int t = 1; t < threads; ++t) {
    std::unique_ptr<CDataSourceReader> r(source.CreateReader());
    if (!r) break;
    extra.push_back(std::move(r));
  }
  return extra;
}
