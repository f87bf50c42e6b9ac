// ListPrefetch: fetches the small files a session reads right after version.txt (the two
// lists' packages and the delete list) all at once over the download client's connections, so
// their round trips overlap instead of following one another; the session still reads and
// checks them one by one, in its own order.
//
// Run() requests every file together on the client's multi handle (over HTTP/2 they are
// streams of the connection version.txt came over; over HTTP/1.1 the idle connection takes one
// and the others open beside it) and returns once each has ended or a stop is set, each file
// written to its `local` game path. Nothing is judged, logged or said then: Take(local) hands
// the attempt to the caller at the file's turn, for CDownloadClient::Download to judge it as
// that download's first attempt (a file cut short is resumed, bad data refused, each by the
// download's own rule and words). Nothing is fetched when the download would go over FTP (its
// transfers keep to the client's one control connection) or when an address cannot be formed;
// Take then returns null and the download makes its own first attempt. Files never taken (the
// session ended before their turn) are deleted with this object, so no fetched delete list
// outlives a session that did not get to it.
//
// Ownership: the client, host and stop flag are the engine's and outlive this object; it owns
// its easy handles until Run() returns. Thread-safety: the session's worker thread only.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "patch/CDownloadClient.h"

namespace patch {

class ListPrefetch {
 public:
  struct File {
    std::u16string remote;  // relative to the server's data directory
    std::u16string local;   // game path written to
  };

  ListPrefetch(CDownloadClient& client, const std::atomic<bool>& stop);
  ~ListPrefetch();
  ListPrefetch(const ListPrefetch&) = delete;
  ListPrefetch& operator=(const ListPrefetch&) = delete;

  void Run(const std::vector<File>& files);
  // The attempt that wrote `local`, or null; valid while this object lives.
  const EarlierAttempt* Take(std::u16string_view local);

 private:
  struct Made {
    EarlierAttempt attempt;
    bool taken = false;
  };

  CDownloadClient& m_Client;
  const std::atomic<bool>& m_Stop;
  std::vector<std::unique_ptr<Made>> m_Made;
};

}  // namespace patch
