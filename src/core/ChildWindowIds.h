#pragma once
// The program-wide counter of hidden child-window ids: every creator of a hidden
// child of the tracking engine (engine parts, I/O controllers, printers, the record
// server client and their connections) takes the next number.
namespace ZvChildWindowIds {
// Returns the counter's value and increases it (starts at 0).
int Next();
// The value the next call returns.
int Peek();
}  // namespace ZvChildWindowIds
