// Test code only: a stand-in for an importer that takes each file of a
// folder the instant it stands there under a name it wants (renamed or
// linked there, or closed after writing), reads it whole and removes it, on
// a thread of its own. What it read is what such an importer would have
// loaded, so a file that stood under the wanted name before it was complete
// shows as the half file it was. Each file is first moved to a stash folder
// of the same file system, so a file put under the same name later is never
// removed unread.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class FileTaker {
 public:
  // A file taken: its name and the bytes it held.
  using Taken = std::pair<std::string, std::string>;

  FileTaker(const std::string& folder, const std::string& stash,
            std::function<bool(const std::string&)> wanted)
      : folder_(folder), stash_(stash), wanted_(std::move(wanted)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 ||
        inotify_add_watch(fd_, folder_.c_str(), IN_MOVED_TO | IN_CREATE | IN_CLOSE_WRITE) < 0) {
      if (fd_ >= 0) close(fd_);
      throw std::runtime_error("cannot watch " + folder_);
    }
    thread_ = std::thread([this] { Watch(); });
  }
  ~FileTaker() {
    Stop();
    close(fd_);
  }
  FileTaker(const FileTaker&) = delete;
  FileTaker& operator=(const FileTaker&) = delete;

  // Takes what stands in the folder now, then gives every file taken so far,
  // in the order taken, and forgets them.
  std::vector<Taken> TakeAll() {
    Sweep();
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Taken> all;
    all.swap(taken_);
    return all;
  }

  // Stops watching after taking what still stands in the folder.
  void Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    Sweep();
  }

 private:
  void Watch() {
    alignas(struct inotify_event) char buffer[8192];
    while (!stop_) {
      struct pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) {
        // Nothing new: a sweep finds what an overflowing queue lost.
        Sweep();
        continue;
      }
      const ssize_t length = read(fd_, buffer, sizeof(buffer));
      for (ssize_t at = 0; at < length;) {
        const struct inotify_event* event =
            reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->len > 0 && !(event->mask & IN_ISDIR)) Take(event->name);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
  }

  void Sweep() {
    std::vector<std::string> names;
    DIR* dir = opendir(folder_.c_str());
    if (dir == nullptr) return;
    while (const struct dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) Take(name);
  }

  void Take(const std::string& name) {
    if (!wanted_(name)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = stash_ + "/" + std::to_string(taken_.size());
    if (rename((folder_ + "/" + name).c_str(), path.c_str()) != 0) return;  // gone already
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    std::string bytes;
    char chunk[65536];
    for (ssize_t got; file >= 0 && (got = read(file, chunk, sizeof(chunk))) > 0;) {
      bytes.append(chunk, static_cast<size_t>(got));
    }
    if (file >= 0) close(file);
    unlink(path.c_str());
    taken_.emplace_back(name, std::move(bytes));
  }

  std::string folder_;
  std::string stash_;
  std::function<bool(const std::string&)> wanted_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Taken> taken_;
};
