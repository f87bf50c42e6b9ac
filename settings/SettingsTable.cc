/*
 * Builds the constant table that ties keys of the settings file to members of SettingValues, and
 * answers lookups in it. Small constexpr builders return a SettingRow by value; Rule, ReadAs and
 * ReadOnly take such a row and change one field, so they nest around a builder. The reader calls
 * FindReadKey for each parsed key, while the writer walks SettingRows from first to last. A row
 * must fill the member pointer its kind selects, because reader and writer use it without a null
 * check.
 */
#include "settings/SettingsTable.h"

#include <algorithm>
#include <iterator>

namespace settings {
namespace {

using V = SettingValues;

// Starts from a default row, so the rule stays kPlain and the other member pointers stay null.
// Even without bounds the reader saturates: 3000000000 is stored as 2147483647.
constexpr SettingRow Int(const char* key, int V::*member, const char* comment = nullptr) {
  SettingRow row;
  row.writeKey = row.readKey = key;
  row.kind = SettingKind::kInteger;
  row.integer = member;
  row.comment = comment;
  return row;
}

// The bounds are inclusive and apply on reading only; the writer prints whatever the member holds.
// The text becomes a whole number before it is clamped, so ViewRange (1 to 5) reads 9 as 5, and a
// text without digits as 0 and then 1. Keep low at or below high, as std::clamp requires.
constexpr SettingRow IntClamp(const char* key, int V::*member, int low, int high,
                              const char* comment) {
  SettingRow row = Int(key, member, comment);
  row.rule = ReadRule::kClamp;
  // Bounds are held as double so that float rows can share them; an int converts to double and
  // back exactly.
  row.low = low;
  row.high = high;
  return row;
}

// Uses the same integer pointer as Int; only the kind differs. Reading turns a nonzero number into
// 1, so 7 and -1 are both stored as 1, while writing prints the int unchanged.
constexpr SettingRow Flag(const char* key, int V::*member, const char* comment = nullptr) {
  SettingRow row = Int(key, member, comment);
  row.kind = SettingKind::kFlag;
  return row;
}

// Leaves readKey null, so FindReadKey passes over the row and a file line with this key does not
// change the member. Adding a readKey alone would not make it readable, because the reader's kByte
// case stores nothing.
constexpr SettingRow Byte(const char* key, uint8_t V::*member, const char* comment) {
  SettingRow row;
  row.writeKey = key;
  row.kind = SettingKind::kByte;
  row.byte = member;
  row.comment = comment;
  return row;
}

// Without a rule the reader only limits finite numbers to the range of float. The rows built
// directly from this are never written, so it takes no comment.
constexpr SettingRow Float(const char* key, float V::*member) {
  SettingRow row;
  row.writeKey = row.readKey = key;
  row.kind = SettingKind::kFloat;
  row.real = member;
  return row;
}

// The reader clamps as double before narrowing to float: Gamma (-4 to 4) reads 9.5 as 4, and NaN
// as the low bound, -4.
constexpr SettingRow FloatClamp(const char* key, float V::*member, double low, double high,
                                const char* comment) {
  SettingRow row = Float(key, member);
  row.rule = ReadRule::kClamp;
  row.low = low;
  row.high = high;
  row.comment = comment;
  return row;
}

// The reader stores the value text as it stands and ignores the rule for this kind; the writer
// adds the JSON quotes and escapes.
constexpr SettingRow Text(const char* key, std::string V::*member, const char* comment = nullptr) {
  SettingRow row;
  row.writeKey = row.readKey = key;
  row.kind = SettingKind::kText;
  row.text = member;
  row.comment = comment;
  return row;
}

// Stores an index instead of a member pointer, since these flags share one container. Neither
// reader nor writer checks it, so position must be a valid index into ZmfFlags.
constexpr SettingRow Marker(const char* key, ZmfFlag position) {
  SettingRow row;
  row.writeKey = row.readKey = key;
  row.kind = SettingKind::kMarker;
  row.marker = position;
  return row;
}

// Goes outside the builder, because it replaces the rule set there and keeps the bounds: for
// FontSizeScroll (-2 to 3) kTruncate replaces kClamp, so 2.9 reads as 2 and 7.5 as 3. The mute
// rules make row order matter, since a written file is read back in that order. With SoundMute 0,
// BGMMute 1, SFXMute 0, the second line sets SoundMute to 1 and the third sets it back to 0, while
// BGMMute stays 1. Were SoundMute last, it would overwrite both others.
constexpr SettingRow Rule(ReadRule rule, SettingRow row) {
  row.rule = rule;
  return row;
}

// Changes only the lookup key; the writer goes on using the builder's key. A file line has to use
// readKey to set the value.
constexpr SettingRow ReadAs(const char* readKey, SettingRow row) {
  row.readKey = readKey;
  return row;
}

// The writer skips a row with a null writeKey, so a value read through it sets the member but is
// not written out again.
constexpr SettingRow ReadOnly(SettingRow row) {
  row.writeKey = nullptr;
  return row;
}

// clang-format off
constexpr SettingRow kRows[] = {
    Text("Account", &V::Account, "記住帳號"),
    Int("Direct3D", &V::Direct3D, "Direct3D"),
    Int("InternalOption", &V::InternalOption, "InternalOption"),
    Flag("FullScreenMode", &V::FullScreenMode, "全螢幕模式"),
    Int("ScreenWidth", &V::ScreenWidth, "螢幕寬度"),
    Int("ScreenHeight", &V::ScreenHeight, "螢幕高度"),
    Rule(ReadRule::kFrequency, Int("ScreenFrequency", &V::ScreenFrequency, "螢幕頻率")),
    Int("FXAA", &V::FXAA, "反鋸齒"),
    Flag("CommandList", &V::CommandList, "CommandList"),
    IntClamp("ViewCharacterRange", &V::ViewCharacterRange, 1, 40, "人物顯示"),
    IntClamp("ViewRange", &V::ViewRange, 1, 5, "場景視距"),
    IntClamp("CharacterEffectNum", &V::CharacterEffectNum, 1, 25, "特效人數"),
    IntClamp("ShadowType", &V::ShadowType, 1, 4, "人物陰影 1 ~ 4 (無陰影 ~ 細緻真實陰影)"),
    IntClamp("SceneShadow", &V::SceneShadow, 1, 3, "場景陰影 1 ~ 2 (1場景影子打開, 2真實影子打開)"),
    IntClamp("CharacterTexture", &V::CharacterTexture, 0, 1, "角色材質"),
    IntClamp("SceneTexture", &V::SceneTexture, 0, 3, "場景材質"),
    IntClamp("WaterReflectType", &V::WaterReflectType, 0, 2, "水波"),
    FloatClamp("Gamma", &V::Gamma, -4, 4, "亮度調整"),
    IntClamp("WeedRange", &V::WeedRange, 0, 4, "地面雜物範圍"),
    Int("SubSample", &V::SubSample, "SubSample"),
    Int("MultiSample", &V::MultiSample, "MultiSample"),
    Int("TextureQuality", &V::TextureQuality, "TextureQuality"),
    Flag("SaveTga", &V::SaveTga, "SaveTga"),
    Flag("PPMonochrome", &V::PPMonochrome, "黑白效果"),
    Flag("PPSepia", &V::PPSepia, "相片效果"),
    Flag("PPDepthOfField", &V::PPDepthOfField, "景深效果"),
    Flag("PPGodRay", &V::PPGodRay, "神光效果"),
    Flag("PPSSAO", &V::PPSSAO, "SSAO"),
    Flag("PPHDRLight", &V::PPHDRLight, "HDRLight"),
    Flag("PPRealTimeShadow", &V::PPRealTimeShadow, "即時陰影效果"),
    Flag("TerrainShadowShow", &V::TerrainShadowShow, "地表影子"),
    Flag("OutlineShader", &V::OutlineShader, "模型邊框效果"),
    Byte("DepthOfFieldMode", &V::DepthOfFieldMode, "景深模式"),
    IntClamp("BloomShader", &V::BloomShader, 0, 1, "泛光效果 無(0) / 固定(1) / 最大(2)"),
    Flag("ColorGrading", &V::ColorGrading, "Color Grading"),
    Flag("BackLight", &V::BackLight, "背光類型"),
    Flag("OcclusionQuery", &V::OcclusionQuery, "阻塞詢問"),
    Flag("Instancing", &V::Instancing, "Instancing"),
    Flag("ParticlesInstancing", &V::ParticlesInstancing, "ParticlesInstancing"),
    Flag("SoftParticles", &V::SoftParticles, "SoftParticles"),
    Flag("SceneObjectInstance", &V::SceneObjectInstance, "SceneObjectInstance"),
    Int("FpsForegroundValue", &V::FpsForegroundValue, "前景張數限制"),
    Int("FpsBackgroundValue", &V::FpsBackgroundValue, "背景張數限制"),
    Flag("PrecacheKFM", &V::PrecacheKFM, "PrecacheKFM"),
    Flag("UseMappedFile", &V::UseMappedFile, "UseMappedFile"),
    Flag("OpenMP", &V::OpenMP, "OpenMP"),
    ReadAs("UITextureCaching",
           Int("UITextureCacheing", &V::UITextureCaching, "UI Texture Caching")),
    Flag("BelowNormalLoading", &V::BelowNormalLoading, "Below normal background loading"),
    Byte("FPSCheck", &V::FPSCheck, "FPSCheck"),
    FloatClamp("BGMVolume", &V::BGMVolume, 0, 1, "音樂音量 小(0.0) ~ 大(1.0)"),
    FloatClamp("SoundVolume", &V::SoundVolume, 0, 1, "音效音量 小(0.0) ~ 大(1.0)"),
    Rule(ReadRule::kSetsAllMutes, Flag("SoundMute", &V::SoundMute, "全部靜音")),
    Rule(ReadRule::kSetsMute, Flag("BGMMute", &V::BGMMute, "音樂靜音")),
    Rule(ReadRule::kSetsMute, Flag("SFXMute", &V::SFXMute, "音效靜音")),
    Int("VoiceLang", &V::VoiceLang, "語音語系"),
    Flag("CharVoice", &V::CharVoice, "角色語音"),
    Flag("SysHumanVoice", &V::SysHumanVoice, "系統語音"),
    Int("SysHumanVoiceType", &V::SysHumanVoiceType, "系統語音設定"),
    IntClamp("MouseSpeed", &V::MouseSpeed, 1, 20, "滑鼠速度 慢(1) ~ 快(20)"),
    Flag("MouseReverseb", &V::MouseReverseb, "滑鼠反轉"),
    Flag("LeftClickAct", &V::LeftClickAct, "左右鍵互換"),
    Flag("KeyboardModeb", &V::KeyboardModeb, "鍵盤模式"),
    Flag("SelfConjurationb", &V::SelfConjurationb, "自我施法"),
    Flag("PlayerNameb", &V::PlayerNameb, "玩家顯示"),
    Flag("PlayerFamilyb", &V::PlayerFamilyb, "公會顯示"),
    Flag("PlayerGroupb", &V::PlayerGroupb, "家族顯示"),
    Flag("PlayerAppellationb", &V::PlayerAppellationb, "稱號顯示"),
    Flag("NpcNameb", &V::NpcNameb, "NPC名稱顯示"),
    Flag("ShowEmblem", &V::ShowEmblem, "公會徽章"),
    Flag("PlayerBloodb", &V::PlayerBloodb, "血條顯示"),
    Flag("EnemyLifeb", &V::EnemyLifeb, "敵人數值"),
    Flag("DemonicNameb", &V::DemonicNameb, "惡魔顯示"),
    Flag("MobNameb", &V::MobNameb, "怪物顯示"),
    Flag("OthersDamageb", &V::OthersDamageb, "他人傷害"),
    Flag("SelfDamageb", &V::SelfDamageb, "自己傷害"),
    Flag("HideOtherCharacter", &V::HideOtherCharacter, "隱藏玩家"),
    Byte("VRPlayerPhoto", &V::VRPlayerPhoto, "3D 角色圖示"),
    Flag("ShowHelmetb", &V::ShowHelmetb, "頭盔顯示"),
    Flag("ShowClothesb", &V::ShowClothesb, "衣服顯示"),
    Flag("ShowInHelmetb", &V::ShowInHelmetb, "頭部裝備顯示"),
    Flag("ShowInClothesb", &V::ShowInClothesb, "身體裝備顯示"),
    Flag("ShowKusoHelmetb", &V::ShowKusoHelmetb, "頭飾顯示"),
    Flag("ShowKusoGlassb", &V::ShowKusoGlassb, "眼飾顯示"),
    Flag("ShowKusoClothesb", &V::ShowKusoClothesb, "服飾顯示"),
    Flag("ShowKusoCloakb", &V::ShowKusoCloakb, "背飾顯示"),
    Flag("ShowKusoRightb", &V::ShowKusoRightb, "右武顯示"),
    Flag("RejectTradeb", &V::RejectTradeb, "拒絕交易"),
    Flag("RejectDuelb", &V::RejectDuelb, "拒絕決鬥"),
    Flag("RejectTeamb", &V::RejectTeamb, "拒絕組隊"),
    Flag("RejectRecruitedb", &V::RejectRecruitedb, "拒絕招募"),
    Flag("RejectDateb", &V::RejectDateb, "拒絕交往"),
    Flag("RejectGroupb", &V::RejectGroupb, "拒絕家族"),
    Flag("RejectWhisperb", &V::RejectWhisperb, "拒絕密語"),
    Flag("RejectLookEquipb", &V::RejectLookEquipb, "拒絕觀看裝備"),
    Flag("WarRobCanSee", &V::WarRobCanSee, "觀看戰鬥坐騎"),
    Flag("RejectCoRide", &V::RejectCoRide, "拒絕共乘"),
    Flag("CriticalShakeb", &V::CriticalShakeb, "爆擊震動"),
    Flag("HitShakeb", &V::HitShakeb, "命中震動"),
    Flag("MotionBlurb", &V::MotionBlurb, "動態模糊"),
    Flag("HPAlert", &V::HPAlert, "低血量警示"),
    Int("MountID", &V::MountID, "坐騎記錄"),
    Flag("NotificationTip", &V::NotificationTip, "特殊提示"),
    Flag("EventBossMode", &V::EventBossMode, "活動模式"),
    Rule(ReadRule::kLowBits, Int("ShineBtns", &V::ShineBtns, "閃爍按鈕")),
    Flag("AutoRide", &V::AutoRide, "自動騎乘"),
    Flag("QuestTraceFrame", &V::QuestTraceFrame, "任務追蹤"),
    Flag("NotifyTip", &V::NotifyTip, "NotifyTip"),
    ReadAs("RecommendEventFilterFinished",
           Flag("FilterFinished", &V::FilterFinished, "FilterFinished")),
    Flag("BattleReport", &V::BattleReport, "BattleReport"),
    Flag("SimplifyTip", &V::SimplifyTip, "顯示Tip簡易資訊"),
    Flag("ShowMissionTrace", &V::ShowMissionTrace, "任務追蹤介面顯示"),
    Flag("ShowAchievementTrace", &V::ShowAchievementTrace, "成就任務追蹤介面顯示"),
    Flag("HideGetAchievemet", &V::HideGetAchievemet, "是否隱藏已獲得成就"),
    Flag("LockMissionTrace", &V::LockMissionTrace, "任務追蹤介面鎖定"),
    Int("CamaraControlMode", &V::CamaraControlMode, "移動中攝影機模式 簡易(0) / 自動轉向(1) / 角色面向為主(2)"),
    Flag("MemoryKillerSwitch", &V::MemoryKillerSwitch, "擺攤清除定時清記憶體"),
    Flag("Shortcut1b", &V::Shortcut1b, "快捷一顯示"),
    Flag("Shortcut2b", &V::Shortcut2b, "快捷二顯示"),
    Flag("ShortcutLock", &V::ShortcutLock, "快捷列鎖定"),
    Flag("ShortcutLock2", &V::ShortcutLock2, "快捷列鎖定"),
    Flag("ShortcutLock3", &V::ShortcutLock3, "快捷列鎖定"),
    Flag("ShortcutTurn2", &V::ShortcutTurn2, "快捷列旋轉"),
    Flag("ShortcutTurn3", &V::ShortcutTurn3, "快捷列旋轉"),
    Rule(ReadRule::kTruncate,
         IntClamp("FontSizeScroll", &V::FontSizeScroll, -2, 3, "FONT Size -2 ~ 3")),
    IntClamp("ChannelFontSizeScroll", &V::ChannelFontSizeScroll, -2, 3, "ChannelFONT Size -2 ~ 3"),
    Int("UIStyle", &V::UIStyle, "UIStyle"),
    Byte("UIEffect", &V::UIEffect, "UIEffect"),
    Flag("UILock", &V::UILock, "UILock"),
    Int("BackBagFilter", &V::BackBagFilter, "背包分類遮罩"),
    Int("BankFilter", &V::BankFilter, "銀行分類遮罩"),
    Int("ABankFilter", &V::ABankFilter, "共用銀行分類遮罩"),
    Text("SearchTeamSelectNode", &V::SearchTeamSelectNode, "尋隊勾選"),
    Flag("IMEComposition", &V::IMEComposition, "輸入法選字框顯示"),

    Marker("ZMF_NormalTrader", ZMF_NormalTrader),
    Marker("ZMF_WeaponTrader", ZMF_WeaponTrader),
    Marker("ZMF_ArmorTrader", ZMF_ArmorTrader),
    Marker("ZMF_Auction", ZMF_Auction),
    Marker("ZMF_Bank", ZMF_Bank),
    Marker("ZMF_RiderTrader", ZMF_RiderTrader),
    Marker("ZMF_MissionNormalGrayAccept", ZMF_MissionNormalGrayAccept),
    Marker("ZMF_MissionNormalGrayFinish", ZMF_MissionNormalGrayFinish),
    Marker("ZMF_MissionMainGrayAccept", ZMF_MissionMainGrayAccept),
    Marker("ZMF_MissionMainGrayFinish", ZMF_MissionMainGrayFinish),
    Marker("ZMF_MissionMainAccept", ZMF_MissionMainAccept),
    Marker("ZMF_MissionMainFinish", ZMF_MissionMainFinish),
    Marker("ZMF_MissionNormalAccept", ZMF_MissionNormalAccept),
    Marker("ZMF_MissionNormalFinish", ZMF_MissionNormalFinish),
    Marker("ZMF_AchievementHint", ZMF_AchievementHint),
    Marker("ZMF_MissionUnfinish", ZMF_MissionUnfinish),
    Marker("ZMF_MissionHasFinish", ZMF_MissionHasFinish),
    Marker("ZMF_Family", ZMF_Family),
    Marker("ZMF_RebornPoint", ZMF_RebornPoint),
    Marker("ZMF_Teleport", ZMF_Teleport),
    Marker("ZMF_ZoneTransport", ZMF_ZoneTransport),
    Marker("ZMF_InstTransport", ZMF_InstTransport),
    Marker("ZMF_MapLabel", ZMF_MapLabel),
    Text("HotkeyFunction", &V::HotkeyFunction),
    Text("HotkeyChannel", &V::HotkeyChannel),
    Text("HotkeyCharacter", &V::HotkeyCharacter),
    Text("HotkeyMainShortcut", &V::HotkeyMainShortcut),
    Text("HotkeySubShortcut", &V::HotkeySubShortcut),
    Text("HotkeyThirdShortcut", &V::HotkeyThirdShortcut),
    Text("ChannelConfig", &V::ChannelConfig),
    Text("ChannelSize", &V::ChannelSize),
    Text("ChannelOutTab", &V::ChannelOutTab),
    ReadOnly(IntClamp("Level", &V::Level, 1, 2, nullptr)),
    ReadOnly(Float("CameraLookUpMin", &V::CameraLookUpMin)),
    ReadOnly(Float("CameraLookUpMax", &V::CameraLookUpMax)),
    ReadOnly(Float("CameraViewAngle", &V::CameraViewAngle)),
    ReadOnly(IntClamp("ViewCharacterType", &V::ViewCharacterType, 1, 5, nullptr)),
    ReadOnly(Int("ChannelVersion", &V::ChannelVersion)),
    ReadOnly(Flag("CheckMemory", &V::CheckMemory)),
    ReadOnly(Flag("RDLimit", &V::RDLimit)),
    ReadOnly(Flag("WaterEffect", &V::WaterEffect)),
};
// clang-format on

}  // namespace

// A view of the table itself, not a copy. The array has static storage, so the span and pointers
// to its rows stay valid while the program runs.
std::span<const SettingRow> SettingRows() {
  return kRows;
}

// Scans from the first row, so if two rows shared a readKey the earlier one would win. The reader
// takes null as an unknown key and skips that member.
const SettingRow* FindReadKey(std::string_view key) {
  // The null test must come first: comparing a string_view with a null const char* would read
  // through the null pointer, and Byte rows have no readKey.
  const auto it = std::find_if(std::begin(kRows), std::end(kRows), [key](const SettingRow& row) {
    return row.readKey != nullptr && key == row.readKey;
  });
  return it == std::end(kRows) ? nullptr : &*it;
}

}  // namespace settings
