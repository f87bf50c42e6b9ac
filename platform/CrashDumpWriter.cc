/*
 * Writes a text crash dump from inside a signal handler, so it uses a fixed member buffer and the
 * stack rather than the heap or stdio. WriteDump runs the sections in order; their text goes
 * through Char into buffer_, and Flush sends it to fd_. Backtrace and Maps bypass that path, one
 * by letting the C library write to fd_ directly, the other by reading into buffer_ itself, so
 * both flush before they start.
 */
#include "platform/CrashDumpWriter.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

constexpr int kMaxFrames = 64;
// Must stay a power of two, since Stack() aligns addresses with a mask built from it.
constexpr uintptr_t kStackRow = 16;
constexpr uintptr_t kStackBelow = 128;   // the red zone under the stack pointer
constexpr uintptr_t kStackAbove = 1024;  // the newest frames

const char* SignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

struct CodeName {
  int signalNumber;  // 0: any signal
  int code;
  const char* name;
};

// The same number means different things per signal: code 1 is SEGV_MAPERR for SIGSEGV but
// BUS_ADRALN for SIGBUS, so the lookup needs both fields.
constexpr CodeName kCodeNames[] = {
    {0, SI_USER, "SI_USER"},
    {0, SI_KERNEL, "SI_KERNEL"},
    {0, SI_QUEUE, "SI_QUEUE"},
    {0, SI_TKILL, "SI_TKILL"},
    {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"},
    {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
    {SIGSEGV, SEGV_BNDERR, "SEGV_BNDERR"},
    {SIGSEGV, SEGV_PKUERR, "SEGV_PKUERR"},
    {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},
    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
    {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},
    {SIGBUS, BUS_MCEERR_AR, "BUS_MCEERR_AR"},
    {SIGBUS, BUS_MCEERR_AO, "BUS_MCEERR_AO"},
    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
    {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},
    {SIGILL, ILL_ILLADR, "ILL_ILLADR"},
    {SIGILL, ILL_ILLTRP, "ILL_ILLTRP"},
    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
    {SIGILL, ILL_PRVREG, "ILL_PRVREG"},
    {SIGILL, ILL_COPROC, "ILL_COPROC"},
    {SIGILL, ILL_BADSTK, "ILL_BADSTK"},
    {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},
    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
    {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},
    {SIGFPE, FPE_FLTOVF, "FPE_FLTOVF"},
    {SIGFPE, FPE_FLTUND, "FPE_FLTUND"},
    {SIGFPE, FPE_FLTRES, "FPE_FLTRES"},
    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
    {SIGFPE, FPE_FLTSUB, "FPE_FLTSUB"},
};

// The generic codes (zero and below, SI_KERNEL) never collide with the per-signal ones.
const char* CodeText(int signalNumber, int code) {
  for (const CodeName& entry : kCodeNames) {
    if (entry.code == code && (entry.signalNumber == 0 || entry.signalNumber == signalNumber)) {
      return entry.name;
    }
  }
  return "?";
}

#if defined(__x86_64__)
struct RegisterName {
  const char* name;
  int index;
};

constexpr RegisterName kRegisters[] = {
    {"rip", REG_RIP},       {"rsp", REG_RSP},         {"rbp", REG_RBP},       {"rax", REG_RAX},
    {"rbx", REG_RBX},       {"rcx", REG_RCX},         {"rdx", REG_RDX},       {"rsi", REG_RSI},
    {"rdi", REG_RDI},       {"r8", REG_R8},           {"r9", REG_R9},         {"r10", REG_R10},
    {"r11", REG_R11},       {"r12", REG_R12},         {"r13", REG_R13},       {"r14", REG_R14},
    {"r15", REG_R15},       {"eflags", REG_EFL},      {"csgsfs", REG_CSGSFS}, {"err", REG_ERR},
    {"trapno", REG_TRAPNO}, {"oldmask", REG_OLDMASK}, {"cr2", REG_CR2},
};

// Gives the stack pointer of the interrupted code; the handler itself may be running on an
// alternate stack.
uintptr_t StackPointer(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
}
#endif

}  // namespace

// The sections that only copy given values come first. Backtrace flushes them before it walks the
// possibly damaged stack, so they are already written if the walk fails. A dump without the
// closing line was cut short.
void CrashDumpWriter::WriteDump(int signalNumber, const siginfo_t* info, const void* context) {
  Text("Launcher crash dump 1\n");
  Header(signalNumber, info);
  Registers(context);
  Backtrace();
  Stack(context);
  Maps();
  Text("end of dump\n");
  Flush();
}

void CrashDumpWriter::Header(int signalNumber, const siginfo_t* info) {
  Text("signal: ");
  Text(SignalName(signalNumber));
  Text(" (");
  Decimal(signalNumber);
  Text(")\ncode: ");
  Text(CodeText(signalNumber, info->si_code));
  Text(" (");
  Decimal(info->si_code);
  // The sender and the fault address share storage in siginfo_t, so only the one that fits the
  // code is read. abort() gives SI_TKILL, which is negative, and prints the sender; SEGV_MAPERR is
  // 1 and prints the address.
  if (info->si_code <= 0) {
    // Sent by a process (kill, raise, abort): there is no fault address.
    Text(")\nsender pid: ");
    Decimal(info->si_pid);
  } else {
    Text(")\naddress: ");
    Hex(reinterpret_cast<uintptr_t>(info->si_addr), 16);
  }
  Text("\npid: ");
  Decimal(getpid());
  Text("\ntid: ");
  Decimal(syscall(SYS_gettid));
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  Text("\ntime: ");
  Decimal(now.tv_sec);
  Text("\nexecutable: ");
  char path[512];
  // readlink adds no terminator, hence the spare byte; on failure the path is printed empty.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  path[length > 0 ? length : 0] = '\0';
  Text(path);
  Char('\n');
}

void CrashDumpWriter::Registers(const void* context) {
  Text("\nregisters:\n");
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(context);
  for (const RegisterName& reg : kRegisters) {
    Text(reg.name);
    Char(' ');
    Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[reg.index]), 16);
    Char('\n');
  }
#else
  (void)context;
  Text("not recorded on this processor\n");
#endif
}

void CrashDumpWriter::Backtrace() {
  Text("\nbacktrace:\n");
  // backtrace_symbols_fd writes straight to the descriptor, so text still in the buffer would land
  // after the frames. It is used because, unlike backtrace_symbols, it does not allocate.
  Flush();
  void* frames[kMaxFrames];
  const int count = backtrace(frames, kMaxFrames);
  backtrace_symbols_fd(frames, count, fd_);
}

void CrashDumpWriter::Stack(const void* context) {
  Text("\nstack:\n");
#if defined(__x86_64__)
  const uintptr_t sp = StackPointer(context);
  // Reading through this file makes an unmapped address an error from pread; dereferencing it
  // would fault again inside the handler.
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) {
    Text("unavailable\n");
    return;
  }
  // For sp 0x1238, subtracting 128 gives 0x11b8, aligned down to 0x11b0. Rows run up to 0x1630,
  // the last one below sp + 1024, which makes 73 rows.
  const uintptr_t first = (sp - kStackBelow) & ~(kStackRow - 1);
  for (uintptr_t row = first; row < sp + kStackAbove; row += kStackRow) {
    Hex(row, 16);
    Char(':');
    unsigned char bytes[kStackRow];
    const ssize_t got = pread(mem, bytes, sizeof(bytes), static_cast<off_t>(row));
    // A short read also counts as unreadable; the loop goes on, as later rows may lie in a mapped
    // page.
    if (got != static_cast<ssize_t>(sizeof(bytes))) {
      Text(" unreadable");
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      for (unsigned char byte : bytes) {
        Char(' ');
        Char(kDigits[byte >> 4]);
        Char(kDigits[byte & 15]);
      }
    }
    // sp need not be a multiple of 16, so the mark goes to the row that contains it: 0x1230 for
    // 0x1238.
    if (sp >= row && sp < row + kStackRow) Text(" <- sp");
    Char('\n');
  }
  close(mem);
#else
  (void)context;
  Text("not recorded on this processor\n");
#endif
}

void CrashDumpWriter::Maps() {
  Text("\nmaps:\n");
  // The loop below reads into buffer_, which would overwrite text still waiting there.
  Flush();
  const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (maps < 0) {
    Text("unavailable\n");
    return;
  }
  for (;;) {
    const ssize_t got = read(maps, buffer_, sizeof(buffer_));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Setting used_ to the bytes just read lets Flush pass them on without a second buffer.
    used_ = static_cast<size_t>(got);
    Flush();
  }
  close(maps);
}

void CrashDumpWriter::Text(const char* text) {
  while (*text != '\0') Char(*text++);
}

void CrashDumpWriter::Char(char c) {
  if (used_ == sizeof(buffer_)) Flush();
  buffer_[used_++] = c;
}

void CrashDumpWriter::Decimal(long long value) {
  char digits[24];
  int count = 0;
  // Negating as unsigned keeps the lowest long long value defined. A 64-bit magnitude has at most
  // 20 digits, so 24 places suffice.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  do {
    // Digits come out lowest first: 139 is stored as 9, 3, 1 and then written backwards.
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) Char('-');
  while (count > 0) Char(digits[--count]);
}

void CrashDumpWriter::Hex(unsigned long long value, int digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Text("0x");
  // Fixed width with leading zeros: 0x1f with 4 digits prints 0x001f. `digits` must not exceed 16,
  // or the shift would pass the value's 64 bits.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) Char(kDigits[(value >> shift) & 15]);
}

void CrashDumpWriter::Flush() {
  const char* data = buffer_;
  size_t left = used_;
  // Reset before writing, so that a failed write drops the remaining text and Char still finds
  // room afterwards.
  used_ = 0;
  while (left > 0) {
    const ssize_t written = write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

}  // namespace platform
