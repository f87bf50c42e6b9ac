// Where a session keeps the packages it received and has not stored: "new_gamedata\.kept\"
// under the work prefix, one file per package, named after the package's server path
// (KeptPackageName: 64 hexadecimal digits, so no server name reaches the file system). A package
// that arrived whole is "<name>.pkg"; one still arriving is "<name>.part" (for a large package
// kept across a stop or a kill with "<name>.tag", its validator, so the next start continues
// it with a range request that If-Range ties to the same bytes). The next start uses a
// kept package instead of fetching it again, but only once its bytes prove against the list (and
// the signed release record when there is one); a kept package that does not prove is deleted.
//
// The folder's "version" file names the published version its packages were received for;
// PrepareKeptPackages() empties the folder when it names another, so nothing received for one
// release is offered to the next. The session's end deletes the folder with the rest of
// "new_gamedata" once every file is stored; ClearWorkFolder() (an engine's end) spares it.
//
// Failures: nothing here fails the session; a folder that cannot be made or read keeps nothing
// (the packages are fetched again). Paths are game paths. Thread-safety: the session's worker.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

namespace patch {

inline constexpr char kKeptPackageSuffix[] = ".pkg";
inline constexpr char kKeptPartSuffix[] = ".part";
// Beside a ".part": the validator (ETag or Last-Modified) of the response its bytes came from.
inline constexpr char kKeptValidatorSuffix[] = ".tag";

// The kept folder's game path under `workPrefix` (".\\" or empty), made when missing, emptied
// when its packages were kept for another version than `version` (the version directory of
// version.txt).
std::string PrepareKeptPackages(std::u16string_view workPrefix, std::u16string_view version);

// The file name, without extension, of the package at server path `remote`.
std::string KeptPackageName(std::u16string_view remote);

// The names (KeptPackageName) of the whole packages in the kept folder `folder`.
std::unordered_set<std::string> KeptPackageNames(const std::string& folder);

// Deletes "new_gamedata" under `workPrefix` but the kept folder.
void ClearWorkFolder(std::u16string_view workPrefix);

}  // namespace patch
