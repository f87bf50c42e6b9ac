#include "settings/SettingsReader.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "settings/SettingsParser.h"
#include "settings/SettingsTable.h"

namespace settings {
namespace {

// atol: leading blanks, a sign and digits; anything else ends the number. Saturates.
int ToInteger(const std::string& text) {
  const long long value = strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// atof in the C locale. The launcher never frees the locale: it lives as long as the process.
double ToNumber(const std::string& text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(text.c_str(), nullptr, c);
}

// Clamping that also pins NaN, so a clamped float can never be written as "nan".
double Clamp(double value, double low, double high) {
  if (std::isnan(value)) return low;
  return std::clamp(value, low, high);
}

int ToInteger(const SettingRow& row, const std::string& text) {
  switch (row.rule) {
    case ReadRule::kClamp:
      return static_cast<int>(Clamp(ToInteger(text), row.low, row.high));
    case ReadRule::kFrequency: {
      const int value = ToInteger(text);
      return value == 60 || value == 70 || value == 75 ? value : 60;
    }
    case ReadRule::kLowBits:
      return ToInteger(text) & 7;
    case ReadRule::kTruncate:
      return static_cast<int>(Clamp(std::trunc(ToNumber(text)), row.low, row.high));
    default:
      return ToInteger(text);
  }
}

// Saturates finite values beyond a float's range (their conversion is undefined).
float ToFloat(double value) {
  if (!std::isfinite(value)) return static_cast<float>(value);
  return static_cast<float>(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

// Converts one value text by `row`'s kind and rule and stores it.
void ApplySetting(const SettingRow& row, std::string_view valueText, SettingValues* values) {
  const std::string text(valueText);
  switch (row.kind) {
    case SettingKind::kInteger:
      values->*row.integer = ToInteger(row, text);
      break;
    case SettingKind::kFlag: {
      const int flag = ToInteger(text) != 0 ? 1 : 0;
      values->*row.integer = flag;
      if (row.rule == ReadRule::kSetsAllMutes) {
        values->BGMMute = values->SFXMute = flag;
      } else if (row.rule == ReadRule::kSetsMute) {
        values->SoundMute = flag;
      }
      break;
    }
    case SettingKind::kFloat: {
      const double value = ToNumber(text);
      values->*row.real =
          ToFloat(row.rule == ReadRule::kClamp ? Clamp(value, row.low, row.high) : value);
      break;
    }
    case SettingKind::kText:
      values->*row.text = text;
      break;
    case SettingKind::kMarker:
      values->ZmfFlags[static_cast<size_t>(row.marker)] = ToInteger(text) != 0;
      break;
    case SettingKind::kByte:
      break;
  }
}

}  // namespace

bool ApplySettingsFile(std::string_view text, SettingValues* values) {
  std::vector<SettingMember> members;
  if (!ParseSettingsFile(text, &members)) return false;
  for (const SettingMember& member : members) {
    if (const SettingRow* row = FindReadKey(member.key)) ApplySetting(*row, member.value, values);
  }
  return true;
}

}  // namespace settings
