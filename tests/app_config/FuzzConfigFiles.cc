// Arbitrary bytes as each configuration file the launcher reads: LauncherMod.ini, IDC.ini,
// an UpgradeClient.bin record and deployment overrides. Garbage must give values, never a
// crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/CSelectIDCDlg.h"
#include "app/LauncherMod.h"
#include "app/ServerRecord.h"
#include "core/Deployment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  app::LauncherModSettings mod = app::DefaultLauncherMod();
  app::ParseLauncherMod(text, &mod);

  app::CSelectIDCDlg idc;
  idc.ParseIdc(text);
  if (idc.m_nSave < -1 || idc.m_nSave > 1) __builtin_trap();

  app::ServerRecordBytes record{};
  for (size_t i = 0; i < size && i < record.size(); ++i) record[i] = data[i];
  const app::ServerRecord decoded = app::DecodeServerRecord(record, "quartzpen");
  if (decoded.serverAddress.size() > 128 || decoded.remoteFolder.size() > 260) __builtin_trap();

  core::DeploymentSettings deployment;
  core::ApplyDeploymentOverrides(text, &deployment);
  return 0;
}
