#include "ChildWindowIds.h"

#include <atomic>

namespace ZvChildWindowIds {
namespace {
std::atomic<int> g_next{0};
}
int Next() { return g_next.fetch_add(1); }
int Peek() { return g_next.load(); }
}  // namespace ZvChildWindowIds
