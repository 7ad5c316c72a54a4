// What the watch reads of the process's own threads (runtime/start/watch.h):
// a thread blocked opening a FIFO, or reading a socket, is found waiting on
// that file or on the socket's peer and gets nowhere, while a thread that
// works gets somewhere, and so does one that waits on a local process that
// works: a peer that spends processor time is slow, one idle or stopped is
// stuck.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "runtime/start/watch.h"

namespace {

using runtime::start::look_at_threads;
using runtime::start::ThreadsLook;
using runtime::start::Wait;
using namespace std::chrono_literals;

// A private folder, gone with the test.
struct Folder {
  std::filesystem::path path;
  Folder() {
    char name[] = "/tmp/waits-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~Folder() { std::filesystem::remove_all(path); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

// Waits, two seconds at the most, until a thread other than the main one
// has blocked on the party.
bool comes_to_wait(Wait::On on, const std::string& address) {
  for (int tries = 0; tries < 200; ++tries) {
    const std::vector<Wait> waits = look_at_threads().waits;
    if (std::any_of(waits.begin(), waits.end(), [&](const Wait& wait) {
          return wait.on == on && wait.address == address && !wait.main_thread;
        }))
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

bool gets_somewhere_in(std::chrono::milliseconds time) {
  const ThreadsLook before = look_at_threads();
  std::this_thread::sleep_for(time);
  return look_at_threads().got_further_than(before);
}

TEST(Waits, AThreadOpeningAFifoWithoutAWriterWaitsOnTheFileAndGetsNowhere) {
  const Folder folder;
  const std::string fifo = folder.path / "stalled";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&] { close(open(fifo.c_str(), O_RDONLY | O_CLOEXEC)); });
  EXPECT_TRUE(comes_to_wait(Wait::On::file, fifo));
  EXPECT_FALSE(gets_somewhere_in(300ms));
  close(open(fifo.c_str(), O_WRONLY | O_CLOEXEC));
  reader.join();
}

TEST(Waits, AThreadReadingASocketWaitsOnItsPeer) {
  const Folder folder;
  const std::string path = folder.path / "server";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::thread reader([client] {
    char byte = 0;
    static_cast<void>(recv(client, &byte, 1, 0));
  });
  EXPECT_TRUE(comes_to_wait(Wait::On::socket, path));
  shutdown(client, SHUT_RDWR);
  reader.join();
  close(client);
  close(server);
}

TEST(Waits, AThreadThatWorksGetsSomewhere) {
  std::atomic<bool> done = false;
  std::atomic<unsigned> turns = 0;
  std::thread worker([&] {
    while (!done)
      turns.fetch_add(1, std::memory_order_relaxed);
  });
  EXPECT_TRUE(gets_somewhere_in(300ms));
  done = true;
  worker.join();
}

// What a party does while a thread of the test waits for its answer.
enum class Party { busy, idle, stopped };

// Whether a thread reading a socket whose peer is another process, doing
// what party says, gets somewhere in 300 ms.
bool waiting_on_a_party_gets_somewhere(Party party) {
  const Folder folder;
  const std::string path = folder.path / "party";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const pid_t peer = fork();
  if (peer == 0) {
    // The peer listens, as a server does, so that the socket's credentials
    // are its own, stops until the test has seen it listen, and never
    // answers. It stops in a process group of its own: in the test runner's,
    // a stopped process brings SIGHUP and SIGCONT on the whole group where
    // the group's last link to its session ends (the orphaned group rule).
    setpgid(0, 0);
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    if (bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(server, 1) != 0)
      _exit(1);
    raise(SIGSTOP);
    volatile unsigned turns = 0;
    for (;;) {
      if (party == Party::busy) {
        turns = turns + 1;
      } else {
        pause();
      }
    }
  }
  int status = 0;
  EXPECT_EQ(waitpid(peer, &status, WUNTRACED), peer);
  EXPECT_TRUE(WIFSTOPPED(status));
  if (party != Party::stopped) kill(peer, SIGCONT);
  const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::thread reader([client] {
    char byte = 0;
    static_cast<void>(recv(client, &byte, 1, 0));
  });
  EXPECT_TRUE(comes_to_wait(Wait::On::socket, path));
  const bool moved = gets_somewhere_in(300ms);
  shutdown(client, SHUT_RDWR);
  reader.join();
  kill(peer, SIGKILL);
  waitpid(peer, nullptr, 0);
  close(client);
  return moved;
}

TEST(Waits, AThreadWaitingOnALocalProcessThatWorksGetsSomewhere) {
  EXPECT_TRUE(waiting_on_a_party_gets_somewhere(Party::busy));
}

TEST(Waits, AThreadWaitingOnAnIdleOrStoppedLocalProcessGetsNowhere) {
  EXPECT_FALSE(waiting_on_a_party_gets_somewhere(Party::idle));
  EXPECT_FALSE(waiting_on_a_party_gets_somewhere(Party::stopped));
}

}  // namespace

// A thread may end between the opening of its files and their reading, which
// then fails: the look passes over it, throwing nothing, as it runs on the
// watch's own thread, where an exception would end the process.
TEST(Waits, ThreadsThatEndWhileTheyAreLookedAtThrowNothing) {
  std::atomic<bool> done = false;
  std::thread churn([&] {
    while (!done)
      std::thread([] {}).join();
  });
  const auto until = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < until)
    EXPECT_NO_THROW(look_at_threads());
  done = true;
  churn.join();
}
