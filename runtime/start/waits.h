#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace runtime::start {

// What the process's own threads are doing, read from the system as another
// process would read them: whether they get anywhere, and on whom each of
// them waits. The run's watch reads these from its own thread, which they
// leave out. Where the system tells none of it, as on systems without Linux's
// /proc, no thread is known and none waits on anyone.

// How far the process has got, as the watch reads it between two looks.
struct Progress {
  // For each thread other than the calling one, keyed by the thread's id:
  // the processor time it has spent and the bytes it has read and written,
  // as one count that grows whenever the thread gets anywhere.
  std::map<int, std::uint64_t> threads;
  // For each local process that a thread waits on through a Unix socket,
  // keyed by its process id: the processor time it has spent. A party that
  // works on an answer, however slowly, is not stuck.
  std::map<int, std::uint64_t> parties;
  // Whether one of those threads or parties was ready to run, waiting only
  // for a processor, or waiting for a disk: on a loaded machine that is slow
  // work, not a stall.
  bool runnable = false;
};
Progress read_progress();

// Whether something got further from before to after: a thread or a party
// spent time or read, a thread started, or something was ready to run.
bool made_progress(const Progress& before, const Progress& after);

// A party that one of the process's threads is blocked on, found from the
// system call it is blocked in and that call's descriptor or file name.
struct Wait {
  enum class On {
    // Opening or reading a file, as a FIFO without a writer or a file on a
    // stalled network mount keep one: address is its name.
    file,
    // Reading or polling one socket: address is the peer's name, an abstract
    // Unix socket's with a leading '@'; port is 0 for a Unix socket.
    socket,
    // A lock or condition, which another of the process's threads holds.
    thread,
  };
  bool main_thread;
  On on;
  std::string address;
  int port = 0;
  // The process at the other end of a Unix socket, where the system tells
  // it (the peer's credentials); 0 for one it does not, as a process in
  // another namespace, a TCP peer or a file.
  int party_process = 0;
};
std::vector<Wait> read_waits();

}  // namespace runtime::start
