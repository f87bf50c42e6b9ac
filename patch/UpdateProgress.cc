/*
 * Keeps the planned and received byte totals of an update by swapping one file's share at a time,
 * and after the opening announcement posts just the values that differ from the last post.
 */
#include "patch/UpdateProgress.h"

namespace patch {

void UpdateProgress::Add(uint64_t listedSize) {
  m_Files.push_back({listedSize, 0, false});
  m_Planned += listedSize;
}

void UpdateProgress::SetLength(size_t index, uint64_t length) {
  if (index >= m_Files.size()) return;
  File& file = m_Files[index];
  // The file's old share comes out before the new one goes in: with 1000 bytes planned and a file
  // listed at 400, a length of 150 gives 750.
  m_Planned = m_Planned - file.planned + length;
  file.planned = length;
}

void UpdateProgress::SetReceived(size_t index, uint64_t bytes) {
  if (index >= m_Files.size()) return;
  File& file = m_Files[index];
  m_Received = m_Received - file.received + bytes;
  file.received = bytes;
}

void UpdateProgress::Arrived(size_t index, uint64_t length) {
  // A second arrival, or one after Skip(), changes nothing, so a file is counted once.
  if (index >= m_Files.size() || m_Files[index].arrived) return;
  SetLength(index, length);
  SetReceived(index, length);
  m_Files[index].arrived = true;
  ++m_Arrived;
}

void UpdateProgress::Skip(size_t index) {
  if (index >= m_Files.size() || m_Files[index].arrived) return;
  SetLength(index, 0);
  m_Files[index].arrived = true;  // nothing more of it will come
  ++m_Skipped;
}

void UpdateProgress::Announce() {
  m_Host.Post(PatchNotification::UpdatePlanned(m_Planned, m_Files.size() - m_Skipped));
  m_Host.Post(PatchNotification::UpdateReceived(m_Received, m_Arrived));
  m_PostedPlanned = m_Planned;
  m_PostedReceived = m_Received;
  m_PostedArrived = m_Arrived;
  m_LastPost = std::chrono::steady_clock::now();
}

void UpdateProgress::Publish() {
  if (std::chrono::steady_clock::now() - m_LastPost < kPublishInterval) return;
  PublishNow();
}

void UpdateProgress::PublishNow() {
  // Stamped even when nothing is posted below, so the next Publish() waits a full interval from
  // here.
  m_LastPost = std::chrono::steady_clock::now();
  if (m_Planned != m_PostedPlanned) {
    m_Host.Post(PatchNotification::UpdatePlanned(m_Planned, m_Files.size() - m_Skipped));
    m_PostedPlanned = m_Planned;
  }
  // The count is compared too: a file can arrive after its last bytes were already posted.
  if (m_Received == m_PostedReceived && m_Arrived == m_PostedArrived) return;
  m_Host.Post(PatchNotification::UpdateReceived(m_Received, m_Arrived));
  m_PostedReceived = m_Received;
  m_PostedArrived = m_Arrived;
}

}  // namespace patch
