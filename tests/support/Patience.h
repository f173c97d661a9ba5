#pragma once
// How long tests and simulated peers wait for something that happens at once when all is
// well (a message on loopback, a thread's work, a program's start): far beyond what a busy
// machine or a sanitizer build needs, so that only a fault runs into it.

namespace zvtest {

constexpr int kPatientMs = 60000;

}  // namespace zvtest
