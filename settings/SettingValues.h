// The values of the game's settings file "client.ini", one member per setting, named after its
// key, each starting at its built-in default.
//
// Kinds: integers are 32-bit signed; flags hold 0 or 1; bytes are written but never read;
// floats are 32-bit; texts are 8-bit bytes in whatever code page the game wrote them, kept
// unchanged. SettingsTable.cc says under which key each member is read and written and how a
// value read is converted and clamped. Plain data: copy freely; no thread-safety of its own.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

namespace settings {

// Positions in SettingValues::ZmfFlags. The set has kZmfPositions positions; the last four carry
// no name, so they are never written and can never be read.
enum ZmfFlag : int {
  ZMF_NormalTrader,
  ZMF_WeaponTrader,
  ZMF_ArmorTrader,
  ZMF_Auction,
  ZMF_Bank,
  ZMF_RiderTrader,
  ZMF_MissionNormalGrayAccept,
  ZMF_MissionNormalGrayFinish,
  ZMF_MissionMainGrayAccept,
  ZMF_MissionMainGrayFinish,
  ZMF_MissionMainAccept,
  ZMF_MissionMainFinish,
  ZMF_MissionNormalAccept,
  ZMF_MissionNormalFinish,
  ZMF_AchievementHint,
  ZMF_MissionUnfinish,
  ZMF_MissionHasFinish,
  ZMF_Family,
  ZMF_RebornPoint,
  ZMF_Teleport,
  ZMF_ZoneTransport,
  ZMF_InstTransport,
  ZMF_MapLabel,
};
inline constexpr int kZmfPositions = 27;
inline constexpr int kZmfNamed = ZMF_MapLabel + 1;

struct SettingValues {
  // Written first, each line with a comment, in this order.
  std::string Account;
  int Direct3D = 1;
  int InternalOption = -1;
  int FullScreenMode = 0;
  int ScreenWidth = 1600;
  int ScreenHeight = 900;
  int ScreenFrequency = 60;
  int FXAA = 2;
  int CommandList = 0;
  int ViewCharacterRange = 40;
  int ViewRange = 5;
  int CharacterEffectNum = 25;
  int ShadowType = 0;
  int SceneShadow = 2;
  int CharacterTexture = 1;
  int SceneTexture = 2;
  int WaterReflectType = 2;
  float Gamma = 0;
  int WeedRange = 4;
  int SubSample = 2;
  int MultiSample = 0;
  int TextureQuality = 1;
  int SaveTga = 0;
  int PPMonochrome = 1;
  int PPSepia = 1;
  int PPDepthOfField = 1;
  int PPGodRay = 1;
  int PPSSAO = 1;
  int PPHDRLight = 1;
  int PPRealTimeShadow = 1;
  int TerrainShadowShow = 0;
  int OutlineShader = 1;
  uint8_t DepthOfFieldMode = 1;
  int BloomShader = 1;
  int ColorGrading = 1;
  int BackLight = 1;
  int OcclusionQuery = 1;
  int Instancing = 1;
  int ParticlesInstancing = 0;
  int SoftParticles = 0;
  int SceneObjectInstance = 1;
  int FpsForegroundValue = 120;
  int FpsBackgroundValue = 30;
  int PrecacheKFM = 1;
  int UseMappedFile = 0;
  int OpenMP = 1;
  int UITextureCaching = 1;  // read as "UITextureCaching", written as "UITextureCacheing"
  int BelowNormalLoading = 0;
  uint8_t FPSCheck = 0;
  float BGMVolume = 0.75f;
  float SoundVolume = 1;
  int SoundMute = 0;
  int BGMMute = 0;
  int SFXMute = 0;
  int VoiceLang = 0;  // the first voice language
  int CharVoice = 1;
  int SysHumanVoice = 1;
  int SysHumanVoiceType = 6;
  int MouseSpeed = 10;  // GameSettings starts from the desktop's pointer speed instead
  int MouseReverseb = 0;
  int LeftClickAct = 0;
  int KeyboardModeb = 0;
  int SelfConjurationb = 1;
  int PlayerNameb = 1;
  int PlayerFamilyb = 1;
  int PlayerGroupb = 0;
  int PlayerAppellationb = 1;
  int NpcNameb = 1;
  int ShowEmblem = 1;
  int PlayerBloodb = 1;
  int EnemyLifeb = 1;
  int DemonicNameb = 1;
  int MobNameb = 1;
  int OthersDamageb = 1;
  int SelfDamageb = 1;
  int HideOtherCharacter = 0;
  uint8_t VRPlayerPhoto = 0;
  int ShowHelmetb = 1;
  int ShowClothesb = 1;
  int ShowInHelmetb = 1;
  int ShowInClothesb = 1;
  int ShowKusoHelmetb = 1;
  int ShowKusoGlassb = 1;
  int ShowKusoClothesb = 1;
  int ShowKusoCloakb = 1;
  int ShowKusoRightb = 1;
  int RejectTradeb = 0;
  int RejectDuelb = 0;
  int RejectTeamb = 0;
  int RejectRecruitedb = 0;
  int RejectDateb = 0;
  int RejectGroupb = 0;
  int RejectWhisperb = 0;
  int RejectLookEquipb = 0;
  int WarRobCanSee = 1;
  int RejectCoRide = 0;
  int CriticalShakeb = 1;
  int HitShakeb = 0;
  int MotionBlurb = 1;
  int HPAlert = 1;
  int MountID = 0;
  int NotificationTip = 1;
  int EventBossMode = 0;
  int ShineBtns = 0;
  int AutoRide = 1;
  int QuestTraceFrame = 1;
  int NotifyTip = 1;
  int FilterFinished = 0;  // read as "RecommendEventFilterFinished", written as "FilterFinished"
  int BattleReport = 0;
  int SimplifyTip = 0;
  int ShowMissionTrace = 1;
  int ShowAchievementTrace = 1;
  int HideGetAchievemet = 0;
  int LockMissionTrace = 0;
  int CamaraControlMode = 0;
  int MemoryKillerSwitch = 0;
  int Shortcut1b = 1;
  int Shortcut2b = 0;
  int ShortcutLock = 0;
  int ShortcutLock2 = 0;
  int ShortcutLock3 = 0;
  int ShortcutTurn2 = 0;
  int ShortcutTurn3 = 0;
  int FontSizeScroll = 1;
  int ChannelFontSizeScroll = 1;
  int UIStyle = 0;
  uint8_t UIEffect = 0;
  int UILock = 0;
  int BackBagFilter = 0;
  int BankFilter = 0;
  int ABankFilter = 0;
  std::string SearchTeamSelectNode;
  int IMEComposition = 1;

  // Marker flags, written after the settings above; bit N is ZmfFlag N. All start set except
  // NormalTrader, WeaponTrader, ArmorTrader and MissionHasFinish.
  std::bitset<kZmfPositions> ZmfFlags{0b11111101111111111111000};

  // Text entries, written last.
  std::string HotkeyFunction;
  std::string HotkeyChannel;
  std::string HotkeyCharacter;
  std::string HotkeyMainShortcut;
  std::string HotkeySubShortcut;
  std::string HotkeyThirdShortcut;
  std::string ChannelConfig;
  std::string ChannelSize;
  std::string ChannelOutTab;

  // Read when the file holds them, never written.
  int Level = 2;
  float CameraLookUpMin = -80;
  float CameraLookUpMax = 80;
  float CameraViewAngle = 65;
  int ViewCharacterType = 4;
  int ChannelVersion = 0;
  int CheckMemory = 0;
  int RDLimit = 0;
  int WaterEffect = 0;
};

}  // namespace settings
