#include "platform/FolderNameCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// (ASCII-lower-cased name, real name): the real names of one lower-cased form sit together
// in byte order, so the first of them is the one ResolveGamePath() takes.
using NameSet = std::set<std::pair<std::string, std::string>>;

struct FolderNames {
  FolderStamp stamp;
  NameSet names;
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, FolderNames> folders;  // guarded by mutex
  size_t nameCount = 0;                                  // guarded by mutex
};

// Never destroyed: a worker thread may still resolve paths while the process exits.
Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

std::string AsciiLowered(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

int64_t Nanoseconds(const struct statx_timestamp& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// `dirFd` with an empty `path` stats that descriptor.
bool StampOf(int dirFd, const std::string& path, FolderStamp* stamp) {
  struct statx st;
  const int flags = path.empty() ? AT_EMPTY_PATH : 0;
  if (statx(dirFd, path.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
  if (!S_ISDIR(st.stx_mode)) return false;
  stamp->device = makedev(st.stx_dev_major, st.stx_dev_minor);
  stamp->inode = st.stx_ino;
  stamp->birthNs = (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime) : 0;
  stamp->changeNs = Nanoseconds(st.stx_ctime);
  stamp->modifyNs = Nanoseconds(st.stx_mtime);
  stamp->size = st.stx_size;
  stamp->links = st.stx_nlink;
  return true;
}

const char* OsPath(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

bool StampFolder(const std::string& folder, FolderStamp* stamp) {
  return StampOf(AT_FDCWD, OsPath(folder), stamp);
}

std::string FirstMatch(const NameSet& names, const std::string& lower) {
  const auto it = names.lower_bound({lower, std::string()});
  return it != names.end() && it->first == lower ? it->second : std::string();
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

// The folder's names and its stamp taken before reading them, so that a change during the
// listing shows as a changed stamp at the next lookup.
bool ListFolder(const std::string& folder, FolderNames* listed) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(OsPath(folder)));
  if (!dir || !StampOf(dirfd(dir.get()), std::string(), &listed->stamp)) return false;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    listed->names.emplace(AsciiLowered(name), name);
  }
  return true;
}

// Keeps a fresh listing of `folder`, within the cache's bound. Needs the mutex.
void KeepLocked(Cache& cache, const std::string& folder, FolderNames&& listed) {
  if (const auto old = cache.folders.find(folder); old != cache.folders.end()) {
    cache.nameCount -= old->second.names.size();
    cache.folders.erase(old);
  }
  if (listed.names.size() > kMaxCachedFolderNames) return;
  if (cache.nameCount + listed.names.size() > kMaxCachedFolderNames) {
    cache.folders.clear();
    cache.nameCount = 0;
  }
  cache.nameCount += listed.names.size();
  cache.folders.emplace(folder, std::move(listed));
}

void ForgetLocked(Cache& cache, const std::string& folder) {
  if (const auto it = cache.folders.find(folder); it != cache.folders.end()) {
    cache.nameCount -= it->second.names.size();
    cache.folders.erase(it);
  }
}

}  // namespace

std::string FindEntryIgnoringCase(const std::string& folder, std::string_view name) {
  const std::string lower = AsciiLowered(name);
  FolderStamp stamp;
  if (!StampFolder(folder, &stamp)) return {};
  Cache& cache = TheCache();
  {
    const std::lock_guard<std::mutex> lock(cache.mutex);
    const auto it = cache.folders.find(folder);
    if (it != cache.folders.end() && it->second.stamp == stamp) {
      return FirstMatch(it->second.names, lower);
    }
  }
  FolderNames listed;
  if (!ListFolder(folder, &listed)) return {};
  std::string match = FirstMatch(listed.names, lower);
  const std::lock_guard<std::mutex> lock(cache.mutex);
  KeepLocked(cache, folder, std::move(listed));
  return match;
}

FolderEntryChange::FolderEntryChange(const std::string& path) {
  const size_t slash = path.rfind('/');
  folder_ = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name_.empty() || name_ == "." || name_ == "..") return;
  Cache& cache = TheCache();
  {
    const std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.folders.contains(folder_)) return;
  }
  kept_ = StampFolder(folder_, &before_);
}

void FolderEntryChange::Done(bool exists) {
  Cache& cache = TheCache();
  FolderStamp after;
  const bool stamped = kept_ && StampFolder(folder_, &after);
  const std::lock_guard<std::mutex> lock(cache.mutex);
  // A folder that was removed or replaced here keeps no names: its inode may come back.
  if (!name_.empty()) ForgetLocked(cache, folder_ + name_ + "/");
  if (!kept_) return;
  const auto it = cache.folders.find(folder_);
  if (it == cache.folders.end()) return;
  FolderNames& kept = it->second;
  // The stamp after the change may already be kept: the other half of a rename within
  // the folder, or a listing made since, has recorded it.
  if (!stamped || (kept.stamp != before_ && kept.stamp != after)) {
    ForgetLocked(cache, folder_);
    return;
  }
  const std::pair<std::string, std::string> entry(AsciiLowered(name_), name_);
  if (exists) {
    if (kept.names.insert(entry).second) ++cache.nameCount;
  } else {
    cache.nameCount -= kept.names.erase(entry);
  }
  kept.stamp = after;
  if (cache.nameCount > kMaxCachedFolderNames) {
    cache.folders.clear();
    cache.nameCount = 0;
  }
}

}  // namespace platform
