#pragma once
// Running one piece of work on several threads at once, for the data-file work that
// reads many records (key index, search).
#include <functional>
#include <memory>
#include <vector>

class CDataSource;
class CDataSourceReader;

// The number of threads such work uses on this machine: its processor count, at most 8.
int DataWorkThreadCount();
// Runs work(t) for t = 0 .. threads - 1, t = 0 on the calling thread, and returns when
// all have ended.
void RunOnThreads(int threads, const std::function<void(int)>& work);
// Readers of the source for the threads beyond the first (which uses the caller's): up
// to threads - 1 of them, none when the source's readers cannot run side by side. Made
// on the calling thread, since a source registers its readers.
std::vector<std::unique_ptr<CDataSourceReader>> CreateExtraReaders(CDataSource& source, int threads);
