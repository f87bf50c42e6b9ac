/*
 * Answers case-insensitive name lookups from folder listings held in memory. A lookup stats the
 * path, drains the inotify queue into the kept listings and answers from one whose device and
 * inode still match; otherwise it lists the folder anew. m_listings and m_folders mirror each
 * other, each kept path standing under its watch number, so they are filled and emptied together.
 * The private methods take no lock and rely on the mutex held by the lookup.
 */
#include "platform/FolderListingCache.h"

#include <dirent.h>
#include <errno.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace platform {
namespace {

// Only changes to the set of names matter, so writes to files inside a folder queue nothing.
// IN_ONLYDIR refuses a watch on a path that is not a folder.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};

const char* OpenName(const std::string& folder) {
  return folder.empty() ? "." : folder.c_str();
}

}  // namespace

void FolderListingCache::Listing::Add(std::string_view name) {
  std::vector<std::string>& names = byLower[LowerAscii(name)];
  // A name made during the listing can come twice, from readdir and from its queued event.
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

void FolderListingCache::Listing::Remove(std::string_view name) {
  const auto found = byLower.find(LowerAscii(name));
  if (found == byLower.end()) return;
  std::erase(found->second, name);
  // Find() takes the minimum without checking for an empty vector, so no key may keep one.
  if (found->second.empty()) byLower.erase(found);
}

std::string FolderListingCache::Listing::Find(std::string_view name) const {
  const auto found = byLower.find(LowerAscii(name));
  if (found == byLower.end()) return {};
  // With "Data.ini" and "data.ini" both present, 'D' (68) sorts before 'd' (100), so "Data.ini" is
  // returned for either spelling.
  return *std::min_element(found->second.begin(), found->second.end());
}

std::string FolderListingCache::FindIgnoringCase(const std::string& folder, std::string_view name) {
  struct stat st;
  if (stat(OpenName(folder), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::lock_guard lock(m_mutex);
  if (ApplyEvents()) {
    const auto kept = m_listings.find(folder);
    if (kept != m_listings.end()) {
      if (kept->second.device == st.st_dev && kept->second.inode == st.st_ino) {
        return kept->second.Find(name);
      }
      Forget(folder);  // the path names another folder now
    }
  }
  Listing listing;
  const bool listed = List(folder, &listing);
  std::string found = listed ? listing.Find(name) : std::string();
  // Kept only when its watch reports every later change to the folder it listed.
  if (listed && listing.watch >= 0 && listing.device == st.st_dev && listing.inode == st.st_ino) {
    // ForgetAll() also closes the descriptor that the new watch belongs to, so a 1025th folder's
    // listing answers this call but is not kept; the next lookup opens a new descriptor.
    if (m_listings.size() >= kMaxFolders) ForgetAll();
    if (m_events.IsValid()) {
      m_folders[listing.watch].push_back(folder);
      m_listings.insert_or_assign(folder, std::move(listing));
    }
  } else if (listing.watch >= 0 && m_folders.count(listing.watch) == 0) {
    // inotify gives one number to all paths of the same folder, so a watch that a kept path still
    // uses must not be removed here.
    inotify_rm_watch(m_events.Get(), listing.watch);
  }
  return found;
}

uint64_t FolderListingCache::ListingCount() const {
  std::lock_guard lock(m_mutex);
  return m_listingCount;
}

bool FolderListingCache::List(const std::string& folder, Listing* listing) {
  if (!m_events.IsValid() && !m_eventsRefused) {
    m_events = UniqueFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // A refusal is remembered for good, while ForgetAll() leaves this flag alone so that the next
    // listing can open a new descriptor.
    m_eventsRefused = !m_events.IsValid();
  }
  // Watched before listing: an entry made meanwhile also comes as an event, applied later.
  if (m_events.IsValid()) {
    listing->watch = inotify_add_watch(m_events.Get(), OpenName(folder), kWatchedChanges);
  }
  std::unique_ptr<DIR, DirCloser> dir(opendir(OpenName(folder)));
  if (!dir) return false;
  ++m_listingCount;
  struct stat st;
  if (fstat(dirfd(dir.get()), &st) != 0) return false;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  while (const dirent* entry = readdir(dir.get())) listing->Add(entry->d_name);
  return true;
}

bool FolderListingCache::ApplyEvents() {
  if (!m_events.IsValid()) return false;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(m_events.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) {
      ForgetAll();
      return false;
    }
    // Records vary in length: "a.ini" is padded with NULs to 16 bytes after a 16-byte header, so
    // the next record starts 32 bytes on.
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string_view name(event->name,
                                  event->len == 0 ? 0 : strnlen(event->name, event->len));
      ApplyEvent(event->wd, event->mask, name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void FolderListingCache::ApplyEvent(int watch, uint32_t mask, std::string_view name) {
  if (mask & IN_Q_OVERFLOW) {
    ForgetAll();
    return;
  }
  const auto folders = m_folders.find(watch);
  if (folders == m_folders.end()) return;
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
    // Copied because Forget() erases from this vector and finally drops the map entry that holds
    // it.
    const std::vector<std::string> gone = folders->second;
    for (const std::string& folder : gone) Forget(folder);
    return;
  }
  for (const std::string& folder : folders->second) {
    // at() relies on every path in m_folders having a listing. Paths such as "data/" and "./data/"
    // can share a watch, so each listing takes the change.
    Listing& listing = m_listings.at(folder);
    if (mask & (IN_CREATE | IN_MOVED_TO)) listing.Add(name);
    if (mask & (IN_DELETE | IN_MOVED_FROM)) listing.Remove(name);
  }
}

void FolderListingCache::Forget(const std::string& folder) {
  const auto kept = m_listings.find(folder);
  if (kept == m_listings.end()) return;
  const int watch = kept->second.watch;
  m_listings.erase(kept);
  const auto folders = m_folders.find(watch);
  if (folders == m_folders.end()) return;
  std::erase(folders->second, folder);
  if (!folders->second.empty()) return;
  m_folders.erase(folders);
  // Removing a watch the kernel already dropped fails harmlessly.
  inotify_rm_watch(m_events.Get(), watch);
}

void FolderListingCache::ForgetAll() {
  m_listings.clear();
  m_folders.clear();
  // A fresh descriptor drops every watch and whatever is still queued.
  m_events.Reset();
}

}  // namespace platform
