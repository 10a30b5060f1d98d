// The reader engine's contract: the interfaces through which the bar-code
// control and the device API's LABEL connections drive the device's reader,
// and the records that cross them.
//
// The engine is an in-process COM server created by ProgID
// "Velmora.BarCodeReader". Every operation returns a status code: 0 or any
// other non-negative value is success, a negative value is a failure (the
// engine's own codes, or COM codes for COM's own failures). The one failure
// callers test by value is kReadCancelled.
//
// IReaderEngine (slots after IUnknown's three):
//   3  Open(device, mode)           opens a reader device of the instance;
//                                   mode kModeReadAhead or kModeNone
//   4  Read(buffer, size, count,    waits until a label, the timeout
//          info, timeoutMs)         (negative: none) or CancelRead; fills the
//                                   buffer with the label's bytes (device
//                                   ANSI code page, no terminator), *count
//                                   and *info (whose size the caller sets to
//                                   sizeof(ReadInfo))
//   5  CancelRead(flush, out, out)  ends a waiting Read with kReadCancelled;
//                                   flush = VARIANT_TRUE also empties the
//                                   read-ahead queue. The two outputs are
//                                   informative only (may be null)
//   6  GetAttribute(id, buf, size)  see the attribute table below
//   7  SetAttribute(id, buf, size)
//   8  ControlScanner(on)           on = VARIANT_TRUE / VARIANT_FALSE
//   9  IssueBeeps(records, count)   callers pass one record
//  10  Reserved10()                 never called; answers E_NOTIMPL
//  11  ControlLed(led, on)          kLedDataValid or kLedGoodRead
//
// IReaderEngineQueue, from QueryInterface on the engine: slots 3 to 8 are
// never called (E_NOTIMPL); slot 9 QueryData(next message size, message
// count, total bytes) reports the read-ahead queue.
//
// Attributes; booleans are VARIANT_TRUE / VARIANT_FALSE and are always set
// through 4-byte buffers:
//   id   value                  get size  set size
//   128  GridRecord             76        76
//   129  trigger enable         4         4
//   130  laser power            (set only) 4
//   131  auto good-read LED     4         4
//   132  auto data-valid LED    2         4
//   133  auto beep              2         4
//
// Records are packed little-endian with the sizes and offsets asserted
// below; they are copied to and from the callers' buffers as they stand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvx/com/unknown.h"
#include "kvx/com/variant.h"
#include "kvx/platform/clock.h"

namespace kvx::barcode {

using kvx::com::BYTE;
using kvx::com::HRESULT;
using kvx::com::LONG;
using kvx::com::LPCOLESTR;
using kvx::com::SHORT;
using kvx::com::ULONG;
using kvx::com::VARIANT_BOOL;

inline constexpr char16_t kReaderEngineProgId[] = u"Velmora.BarCodeReader";

inline constexpr LONG kModeNone = 1;       // a label with no Read waiting is dropped
inline constexpr LONG kModeReadAhead = 2;  // such labels wait in a bounded queue

inline constexpr LONG kLedDataValid = 1;
inline constexpr LONG kLedGoodRead = 2;

inline constexpr LONG kAttributeGrid = 128;
inline constexpr LONG kAttributeTriggerEnable = 129;
inline constexpr LONG kAttributeLaserPower = 130;
inline constexpr LONG kAttributeAutoGoodReadLed = 131;
inline constexpr LONG kAttributeAutoDataValidLed = 132;
inline constexpr LONG kAttributeAutoBeep = 133;

// Read ended by CancelRead.
inline constexpr HRESULT kReadCancelled = kvx::com::hresult(0xC1040046);

#pragma pack(push, 1)

// The broken-down local time of the original platform.
struct SystemTime {
  uint16_t year;
  uint16_t month;
  uint16_t dayOfWeek;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};

struct ReadInfo {
  uint16_t size;        // sizeof(ReadInfo), set by the caller
  uint32_t symbology;   // the engine's symbology code
  uint32_t dataType;    // the engine's data-type code
  uint8_t reserved[4];  // not read by callers
  SystemTime time;      // when the label was read
};

struct BeepRecord {
  int32_t beepType;
  uint16_t pitch;
  uint16_t onTime;
  uint16_t offTime;
  uint8_t padding[2];
};

// Attribute 128. `length` counts the text's UTF-16 units with the
// terminator (at most kGridTextUnits).
inline constexpr size_t kGridTextUnits = 33;
struct GridRecord {
  uint16_t length;
  char16_t text[kGridTextUnits];
  int32_t symbologyMask;
  uint32_t flags;  // 1 in a fresh control's record
};

#pragma pack(pop)

static_assert(sizeof(SystemTime) == 16);
static_assert(sizeof(ReadInfo) == 30);
static_assert(offsetof(ReadInfo, size) == 0);
static_assert(offsetof(ReadInfo, symbology) == 2);
static_assert(offsetof(ReadInfo, dataType) == 6);
static_assert(offsetof(ReadInfo, reserved) == 10);
static_assert(offsetof(ReadInfo, time) == 14);
static_assert(sizeof(BeepRecord) == 12);
static_assert(offsetof(BeepRecord, pitch) == 4);
static_assert(offsetof(BeepRecord, onTime) == 6);
static_assert(offsetof(BeepRecord, offTime) == 8);
static_assert(sizeof(GridRecord) == 76);
static_assert(offsetof(GridRecord, text) == 2);
static_assert(offsetof(GridRecord, symbologyMask) == 68);
static_assert(offsetof(GridRecord, flags) == 72);

inline SystemTime toSystemTime(const kvx::platform::LocalTime& t) {
  return SystemTime{t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}
inline kvx::platform::LocalTime toLocalTime(const SystemTime& t) {
  return kvx::platform::LocalTime{t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}

struct IReaderEngine : kvx::com::IUnknown {
  static constexpr kvx::com::IID iid{0xBF32EFE1, 0xE845, 0x11D2, {0xBE, 0xAE, 0x00, 0x60, 0x97, 0x07, 0x91, 0xB6}};

  virtual HRESULT Open(LPCOLESTR device, LONG mode) = 0;
  virtual HRESULT Read(BYTE* buffer, LONG bufferSize, LONG* bytesRead, ReadInfo* info, LONG timeoutMs) = 0;
  virtual HRESULT CancelRead(VARIANT_BOOL flush, LONG* flushedLabels, LONG* releasedReads) = 0;
  virtual HRESULT GetAttribute(LONG id, BYTE* buffer, LONG size) = 0;
  virtual HRESULT SetAttribute(LONG id, const BYTE* buffer, LONG size) = 0;
  virtual HRESULT ControlScanner(VARIANT_BOOL on) = 0;
  virtual HRESULT IssueBeeps(const BeepRecord* beeps, LONG count) = 0;
  virtual HRESULT Reserved10() = 0;
  virtual HRESULT ControlLed(LONG led, VARIANT_BOOL on) = 0;

protected:
  ~IReaderEngine() = default;
};

struct IReaderEngineQueue : kvx::com::IUnknown {
  static constexpr kvx::com::IID iid{0xBF32EFE2, 0xE845, 0x11D2, {0xBE, 0xAE, 0x00, 0x60, 0x97, 0x07, 0x91, 0xB6}};

  virtual HRESULT Reserved3() = 0;
  virtual HRESULT Reserved4() = 0;
  virtual HRESULT Reserved5() = 0;
  virtual HRESULT Reserved6() = 0;
  virtual HRESULT Reserved7() = 0;
  virtual HRESULT Reserved8() = 0;
  virtual HRESULT QueryData(LONG* nextMessageSize, SHORT* messageCount, LONG* totalBytes) = 0;

protected:
  ~IReaderEngineQueue() = default;
};

}  // namespace kvx::barcode
