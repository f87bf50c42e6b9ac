// "patch-publish server-record": writes the enciphered server record ("UpgradeClient.bin")
// that points launchers at a patch server.
//
// The address is a host name or IPv4 address (letters, digits, "." and "-"), an optional
// ":port" (1-65535) and an optional "/path" of plain steps, as the launcher's addresses take
// it; it and the remote folder must fit their record fields. The record carries the
// deployment's zone label and is enciphered with its record password (core/Deployment.h); it
// is written in one atomic step.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/patch-publish/PublishOptions.h"

namespace publish {

// Empty when `address` can name a patch server, otherwise why not.
std::string CheckServerAddress(std::string_view address);

// Empty on success, otherwise what failed.
std::string WriteServerRecord(const ServerRecordOptions& options);

}  // namespace publish
