/*
 * Connects the tool to the device over one of two transports, identifies it and passes commands to
 * the transport chosen. Connect tries still-image first, then the bus; InitializeDevice then
 * settles the boot or normal mode and resets the scan setting, which is a base of this object,
 * before filling it from the device. ExecuteIn, ExecuteOut and Execute share Run, which hands a
 * CCmdError to OnCommandError so that a hardware error can gain a detail before it is thrown on.
 */
#include "svctool/scanner/Scanner.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "svctool/data/LightAdjBlock.h"
#include "svctool/scanner/CommandSet.h"
#include "wire/Bytes.h"

using namespace brisko;

namespace {

constexpr const char kAspiPrefix[] = "ASPI\\";
constexpr uint8_t kHardwareErrorKey = 4;
constexpr uint16_t kDiagnosisNeeded = 0x8004;

// Set while a hardware error is being diagnosed, so that an error of the diagnosis itself is not
// diagnosed again.
std::atomic<bool> g_Diagnosing{false};

struct DiagnosticText {
  uint32_t code;
  const char* text;
};
constexpr DiagnosticText kDiagnosticTexts[] = {
    {0x0E20, "Main Motor Error"},
    {0x0E30, "Pickup Motor Error"},
    {0x0E35, "FlatBet Motor Error"},
    {0x0E44, "USS Non Response Error"},
};

// Takes bytes from `from` up to but not including `to`; a reply too short for the whole range
// gives an empty text, not a partial one.
std::string TextOf(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  if (bytes.size() < to) return {};
  return std::string(bytes.begin() + from, bytes.begin() + to);
}

CScannerBrisko* g_Scanner = nullptr;

}  // namespace

// Both transports and the scanner's own base get a pointer to the same list, so names are added or
// cleared in one place.
CScanner::CScanner() {
  m_Sti.SetCandidates(&m_Candidates);
  m_Scsi.SetCandidates(&m_Candidates);
  SetCandidates(&m_Candidates);
}

CScanner::~CScanner() { StopThreadsForExit(); }

void CScanner::AddDeviceName(const std::string& name) { m_Candidates.push_back(name); }
void CScanner::ClearDeviceNames() { m_Candidates.clear(); }

std::string CScanner::GetDeviceName(size_t index) const { return CCommandObject::GetDeviceName(index); }

int CScanner::Connect(uint32_t flags) {
  m_UseSti = true;
  if (m_Sti.Open()) {
    m_ConnectedName = m_Sti.DeviceName();
  } else {
    m_UseSti = false;
    if (!m_Scsi.Open()) return 0;
    std::string name = m_Scsi.DeviceName();
    // The array size counts the terminating zero, so 6 - 1 = 5 characters are removed. A
    // still-image name keeps its prefix.
    if (name.rfind(kAspiPrefix, 0) == 0) name.erase(0, sizeof kAspiPrefix - 1);
    m_ConnectedName = name;
  }
  SetDeviceName(m_ConnectedName);
  InitializeDevice(flags);
  return 1;
}

int CScanner::ConnectTo(const std::vector<std::string>& names) {
  // A name already listed matches nothing new (the first match wins): callers that connect on
  // every arrival would otherwise grow the list without end.
  for (const std::string& name : names) {
    if (std::find(m_Candidates.begin(), m_Candidates.end(), name) == m_Candidates.end()) m_Candidates.push_back(name);
  }
  return Connect(0);
}

void CScanner::InitializeDevice(uint32_t flags) {
  TestUnitReadyIgnoreError();
  if (flags & kConnectNoIdentify) {
    // A reconnect after the tool restarted the device itself: the normal-mode flag still says
    // what the device ran when it was identified.
    m_BootMode = (flags & kConnectBootMode) != 0;
  } else {
    CreateFlashMaps();
    const std::vector<uint8_t> inquiry = Inquiry(kInquirySize);
    m_ProductText = TextOf(inquiry, 8, 36);
    m_Revision = TextOf(inquiry, 32, 36);
    // A revision that starts with 'B' marks the boot loader; an empty one, from a short reply,
    // counts as normal mode at this point.
    m_BootMode = !m_Revision.empty() && m_Revision[0] == 'B';
    m_NormalMode = !m_BootMode;
    // Only the success of this second inquiry matters: its bytes are dropped, and a refusal means
    // boot mode whatever the revision said.
    try {
      CCDB cdb = MakeCdb(kInquiryF0);
      std::array<uint8_t, kDeviceInfoSize> page{};
      ExecuteIn(cdb, page.data(), static_cast<uint32_t>(page.size()));
    } catch (const CCmdError&) {
      m_BootMode = true;
      m_NormalMode = false;
    }
  }
  // Assigns only the CSetting base, so no value of an earlier device survives while transports,
  // names and tool settings stay. It comes before the boot-mode return, which therefore leaves a
  // default setting.
  static_cast<CSetting&>(*this) = CSetting();
  size = kSettingSize;
  if (m_BootMode) return;
  // Errors from here on do not fail the connection: Connect still returns 1, with the setting
  // filled as far as it got.
  try {
    const std::array<uint8_t, kDeviceInfoSize> page = ReadDeviceInfo();
    ApplyDeviceInfo(page.data(), page.size());
    // The light-adjustment block has its own handler, so a device that fails to deliver it gets
    // the tool's defaults and the steps after it still run.
    try {
      ApplyLightAdjBlock(ReadLightAdjMode(), *this);
      TakeKeptSensorAdjustment();
    } catch (const CCmdError&) {
      ApplyLightAdjDefaults(m_ToolSettings, *this);
    }
    SetMeasurementUnit(kMeasurementUnit);
    m_ToolSettings.InitSetting(*this);
  } catch (const CCmdError&) {
  } catch (const CSettingError&) {
    // A page the setting cannot take ends identification as a device error does.
  }
}

// ---- The chosen transport ---------------------------------------------------------------------

int CScanner::Open() { return m_UseSti ? m_Sti.Open() : m_Scsi.Open(); }

void CScanner::Close() {
  if (m_UseSti) {
    m_Sti.Close();
  } else {
    m_Scsi.Close();
  }
}

int CScanner::Refresh() { return m_UseSti ? m_Sti.Refresh() : m_Scsi.Refresh(); }

uint32_t CScanner::GetDeviceStatus() { return m_UseSti ? m_Sti.GetDeviceStatus() : m_Scsi.GetDeviceStatus(); }

// Catches by non-const reference because OnCommandError adds the detail to this very error. That
// call does not return, so a failed command never looks like a completed one.
template <class F>
void CScanner::Run(F&& f) {
  try {
    f(m_UseSti ? static_cast<CCommandObject&>(m_Sti) : static_cast<CCommandObject&>(m_Scsi));
  } catch (CCmdError& error) {
    OnCommandError(error);
  }
}

void CScanner::ExecuteIn(const CCDB& cdb, uint8_t* data, uint32_t length) {
  Run([&](CCommandObject& t) { t.ExecuteIn(cdb, data, length); });
}

void CScanner::ExecuteOut(const CCDB& cdb, const uint8_t* data, uint32_t length) {
  Run([&](CCommandObject& t) { t.ExecuteOut(cdb, data, length); });
}

void CScanner::Execute(const CCDB& cdb) {
  Run([&](CCommandObject& t) { t.Execute(cdb); });
}

void CScanner::OnCommandError(CCmdError& error) {
  bool expected = false;
  // The sense code is tested first, so other errors do not take the flag. If a diagnosis is
  // already under way, the error goes on without a detail.
  if (error.IsSenseCode(kHardwareErrorKey, kDiagnosisNeeded) && g_Diagnosing.compare_exchange_strong(expected, true)) {
    std::array<uint8_t, 8> reply{};
    try {
      CCDB cdb = MakeCdb(kReceiveDiagnostic);
      // Calls the transport directly instead of this object's ExecuteIn, so a failing diagnosis
      // does not come back into this method.
      CCommandObject& transport = m_UseSti ? static_cast<CCommandObject&>(m_Sti) : static_cast<CCommandObject&>(m_Scsi);
      transport.ExecuteIn(cdb, reply.data(), static_cast<uint32_t>(reply.size()));
    } catch (const CCmdError&) {
      // Zeros make a failed diagnosis look like code 0, which sets no detail; the original error
      // is still the one thrown.
      reply.fill(0);
    }
    // The code is the last four bytes, big-endian: 00 00 0E 20 gives 0x0E20 and "Main Motor
    // Error", while an unlisted 0x0E50 becomes the text "E50".
    const uint32_t code = wire::LoadBE32(&reply[4]);
    if (code != 0) {
      const auto it = std::find_if(std::begin(kDiagnosticTexts), std::end(kDiagnosticTexts),
                                   [&](const DiagnosticText& t) { return t.code == code; });
      if (it != std::end(kDiagnosticTexts)) {
        error.SetDetail(it->text);
      } else {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", code);
        error.SetDetail(hex);
      }
    }
    // Must be cleared before the throw, or no later hardware error would be diagnosed.
    g_Diagnosing.store(false);
  }
  throw error;
}

// ---- The application's scanner ----------------------------------------------------------------

CScannerBrisko::CScannerBrisko() {
  // A further scanner made while one is registered stays unregistered, and does not take over when
  // the first is destroyed.
  if (!g_Scanner) g_Scanner = this;
}

CScannerBrisko::~CScannerBrisko() {
  if (g_Scanner == this) g_Scanner = nullptr;
}

void CScannerBrisko::LoadSettings() { SerializeSettings(true); }

bool CScannerBrisko::SerializeSettings(bool load) { return GetToolSettings().Serialize(load); }

// The current window, sides and composition become the defaults the next start begins from.
bool CScannerBrisko::SaveSettings() {
  // Status texts still waiting in the report queue are discarded before the settings are saved.
  GetReportQueue().RemoveAll();
  return GetToolSettings().Save(*this);
}

CScannerBrisko& GetScanner() {
  if (!g_Scanner) throw std::logic_error("the application has no scanner object");
  return *g_Scanner;
}
