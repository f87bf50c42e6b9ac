// The release record "release.rec": the publisher's signed statement of one release, written
// into the data directory beside the lists (ReleaseRecord.h reads and writes it).
//
// Text, one field a line, fixed order, LF only, nothing before the first line or after the
// last. Hexadecimal is lower case; decimals are digits only, without leading zeros ("0" alone
// is zero). Fields are separated by exactly one blank.
//
//   release-record 1                     format line; another version is not this format
//   key <64 hex>                         the Ed25519 public key that signs the record
//   data-dir <name>                      the data directory version.txt names: 1 to 64 of
//                                        A-Z a-z 0-9 "-" "_" ".", not "." or ".."
//   number <decimal>                     1 .. 2^63 - 1; every new record of a tree is higher
//   expires <decimal>                    seconds since 1970-01-01 UTC; not valid from then on
//   version-line <64 hex>                SHA-256 of version.txt's line, without its line end
//   main-list <64 hex>                   SHA-256 of the main list's text (the unpacked bytes
//   main-list-package <64 hex>             the launcher parses) and of its package as served
//   translate-list <64 hex>              the same for the translate list
//   translate-list-package <64 hex>
//   delete-list <64 hex>                 SHA-256 of delfilelist.txt as served
//   files <decimal>                      the number of file lines that follow, 0 .. kMaxEntries
//   file <length> <name> <size> <installed 64 hex> <package 64 hex>
//                                        one per entry the launcher ends up with (a translate
//                                        entry replaces the main entry of its path key): the
//                                        name's byte length, the name exactly as the list
//                                        writes it, the file's size, the SHA-256 of the
//                                        installed bytes and of the package as served. Lines
//                                        are in strictly rising order of the name's path key
//                                        (core::Tinystr::PathNormalize, compared as UTF-16
//                                        code units), so no key appears twice.
//   next-key <64 hex> <128 hex>          optional: the key that signs the following records
//                                        and its endorsement: the Ed25519 signature, by the
//                                        record's key, of kNextKeyContext followed by the 32
//                                        bytes of the next key
//   signature <128 hex>                  Ed25519 signature by the record's key of every byte
//                                        before this line
//
// The name is length-prefixed, so its bytes can never start a line of their own; it must also
// be a plain relative path: no byte below 0x20 or 0x7f, no empty, "." or ".." component (nor
// one of dots and blanks only), nothing that patch::IsSafeGamePath refuses. The caps below
// bound every length a reader allocates for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace patch::release_record_format {

inline constexpr char kFileName[] = "release.rec";
inline constexpr char kFormatLine[] = "release-record 1";

inline constexpr char kKeyField[] = "key";
inline constexpr char kDataDirField[] = "data-dir";
inline constexpr char kNumberField[] = "number";
inline constexpr char kExpiresField[] = "expires";
inline constexpr char kVersionLineField[] = "version-line";
inline constexpr char kMainListField[] = "main-list";
inline constexpr char kMainListPackageField[] = "main-list-package";
inline constexpr char kTranslateListField[] = "translate-list";
inline constexpr char kTranslateListPackageField[] = "translate-list-package";
inline constexpr char kDeleteListField[] = "delete-list";
inline constexpr char kFilesField[] = "files";
inline constexpr char kFileField[] = "file";
inline constexpr char kNextKeyField[] = "next-key";
inline constexpr char kSignatureField[] = "signature";

// What the next key's endorsement signs, before the key's bytes: no record line can be taken
// for it, nor it for a record.
inline constexpr char kNextKeyContext[] = "release-record next-key 1\n";

// Caps: a record beyond them is refused before anything is kept.
inline constexpr size_t kMaxRecordBytes = size_t{128} << 20;
inline constexpr size_t kMaxEntries = size_t{1} << 18;
inline constexpr size_t kMaxNameBytes = 259;  // a list line's length
inline constexpr size_t kMaxDataDirBytes = 64;
inline constexpr uint64_t kMaxFileSize = 0x7fffffff;  // a list's size field
inline constexpr uint64_t kMaxNumber = 0x7fffffffffffffff;

// The signature line: field, blank, 128 digits, LF.
inline constexpr size_t kSignatureLineBytes = sizeof kSignatureField - 1 + 1 + 128 + 1;

}  // namespace patch::release_record_format
