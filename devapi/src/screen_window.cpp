/*
 * Runs the process's single character screen: it places controls on a grid of cells and turns what
 * happens in them into results for waiting calls. A caller sets the cursor, adds or finds an item
 * there and starts a wait on it. Keys, clicks, full fields and connection data then reach
 * report(), which ends the wait if the item's flags accept the code. Items own their waits jointly
 * with the callers, so a caller can still read its outcome after the item is gone. The state has
 * no lock and relies on staying on the UI thread.
 */
#include "screen_window.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

#include "kvx/devapi.h"
#include "kvx/devapi/screen.h"
#include "kvx/platform/message_queue.h"
#include "kvx/platform/window.h"
#include "kvx/ui/queue_pump.h"
#include "kvx/ui/window_widget.h"
#include "screen_key_handler.h"
#include "screen_look.h"
#include "screen_windows.h"
#include "ui_thread.h"

namespace kvx::devapi::screen {

namespace {

// Set by create() and cleared by destroyCurrent(); a plain pointer, so the deletion is explicit.
Screen* currentScreen = nullptr;

QString toQString(std::u16string_view text) {
  // The length is passed along, so the text needs no terminating null.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string toU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// Qt makes its registry of input devices with the first input event, and
// lets it go among the process's globals at exit. Made now, before the
// screen arms its clean-up at exit, it is let go only after the screen and
// its UI thread are gone, however soon after a key the process exits.
void makeInputDeviceRegistry() {
  // Making the two events is enough; neither is sent anywhere.
  const QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier);
  const QMouseEvent mouse(QEvent::MouseMove, QPointF(), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

}  // namespace

Screen* Screen::current() { return currentScreen; }

Screen& Screen::create(std::u16string_view face, int32_t height) {
  // When a screen already exists, `face` and `height` are ignored.
  if (currentScreen == nullptr) currentScreen = new Screen(face, height);
  return *currentScreen;
}

void Screen::destroyCurrent(uint32_t code) {
  Screen* screen = currentScreen;
  if (screen == nullptr) return;
  // Must come before the delete: the destructor ends no waits, so callers would stay blocked
  // without this.
  screen->clear(code);
  // Cleared before the delete, so a message handled while the windows go finds no screen instead
  // of a half-destroyed one.
  currentScreen = nullptr;
  delete screen;
}

Screen::Screen(std::u16string_view face, int32_t height) : pump_(std::make_unique<ui::QueuePump>()) {
  // The classes must be registered before the createWindowEx calls that name them, here and in
  // addField().
  registerScreenWindowClasses();
  window_ = new QWidget;
  window_->setWindowTitle(toQString(kMainWindowTitle));
  window_->setAttribute(Qt::WA_QuitOnClose, false);
  applyScreenLook(*window_);
  auto* layout = new QVBoxLayout(window_);
  layout->setContentsMargins(0, 0, 0, 0);
  area_ = new QScrollArea(window_);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The canvas fills the viewport until its minimum height exceeds it; noteLowestRow() uses that
  // to make the content scroll.
  area_->setWidgetResizable(true);
  area_->setFocusPolicy(Qt::NoFocus);
  canvas_ = new QWidget;
  canvas_->setObjectName(QStringLiteral("screenCanvas"));
  area_->setWidget(canvas_);
  layout->addWidget(area_);
  keyHandler_ = new KeyHandler(*this, window_);
  window_->installEventFilter(keyHandler_);

  baseFont_ = screenFont(toQString(face), height);
  const QFontMetrics metrics(baseFont_);
  // At least one pixel, or every column would fall on x = 0. The row height adds two pixels to the
  // font's height, so a 15-pixel font gives rows of 17.
  columnWidth_ = std::max(1, metrics.averageCharWidth());
  rowHeight_ = metrics.height() + 2;
  window_->setFont(baseFont_);

  window_->resize(kDefaultScreenSize);
  window_->show();
  window_->activateWindow();
  // Lays the window out now, so that clientWidth() is usable for controls placed before the next
  // events run.
  layout->activate();

  makeInputDeviceRegistry();

  handle_ = platform::createWindowEx(0, kMainWindowClass, kMainWindowTitle, 0, nullptr, nullptr);
  // From here the tie owns the widget: destroying the window lets it go.
  if (handle_ != nullptr && !ui::tieWindowToWidget(handle_, window_)) {
    // Without the tie the window is of no use: it is destroyed, handle() stays null, and the
    // destructor lets the widget go itself.
    platform::destroyWindow(handle_);
    handle_ = nullptr;
  }
}

Screen::~Screen() {
  if (handle_ != nullptr && platform::isWindow(handle_)) {
    platform::destroyWindow(handle_);  // its fields' windows go with it
  } else if (window_) {
    window_->deleteLater();
  }
  // Destroying the window may already have deleted the widget, hence the second check. If its
  // deletion is only queued, hiding takes it off the display at once.
  if (window_) window_->hide();
}

void Screen::clear(uint32_t code) {
  std::vector<std::unique_ptr<ScreenItem>> items;
  // The list is emptied before anything is discarded, so an event raised meanwhile finds no item
  // by its control or window.
  items.swap(items_);
  for (auto& item : items) discard(*item, code);
  cursorColumn_ = 0;
  cursorRow_ = 0;
  lowestRow_ = 0;
  // Reset together with the policy and the minimum height. Left true, the next tall item would
  // grow the canvas without bringing the bar back.
  scrollBarAdded_ = false;
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->verticalScrollBar()->setValue(0);
  canvas_->setMinimumHeight(0);
}

void Screen::discard(ScreenItem& item, uint32_t code) {
  // Ends the wait first, which wakes the caller. The wait itself lives on through the caller's
  // shared pointer when the item is freed.
  if (item.wait) item.wait->abandon(code);
  if (item.control) {
    // Hiding can move the focus and raise events, so the key handler is detached beforehand. For
    // texts, which never had the filter, this does nothing.
    item.control->removeEventFilter(keyHandler_);
    item.control->hide();
  }
  // A field's window takes its control along; other controls go alone.
  if (item.window != nullptr && platform::isWindow(item.window)) {
    platform::destroyWindow(item.window);
  } else if (item.control) {
    item.control->deleteLater();
  }
}

void Screen::setCursor(int32_t column, int32_t row) {
  cursorColumn_ = column;
  cursorRow_ = row;
}

QFont Screen::styleFont(uint32_t style) {
  // The low four bits pick one of 16 slots, each filled on first use. The base font is set only in
  // the constructor, so a cached font never goes stale.
  std::optional<QFont>& cached = styleFonts_[style & 0xF];
  if (!cached) cached = screenStyleFont(baseFont_, style);
  return *cached;
}

int Screen::clientWidth() const { return area_->viewport()->width(); }

void Screen::place(QWidget* control, int32_t column, int32_t row, int widthCells, int heightRows) {
  const int x = column * columnWidth_;
  const int y = row * rowHeight_;
  int width = widthCells * columnWidth_ + 2;
  // Cuts the control off at the right edge but keeps at least one pixel. With 8-pixel columns and
  // a client width of 640, five cells at column 78 start at x = 624; the wanted 42 pixels become
  // 16.
  width = std::max(1, std::min(width, clientWidth() - x));
  control->setParent(canvas_);
  control->setGeometry(x, y, width, std::max(1, heightRows) * rowHeight_);
  control->show();
  // Comes after setGeometry, because a scroll bar added here narrows controls by their current
  // position and width.
  noteLowestRow(row + std::max(1, heightRows) - 1);
}

void Screen::noteLowestRow(int32_t row) {
  lowestRow_ = std::max(lowestRow_, row);
  const int bottom = (lowestRow_ + 1) * rowHeight_;
  // With 17-pixel rows and a viewport 400 high, row 22 ends at 391 and fits; row 23 ends at 408
  // and adds the bar. The flag lets this happen once until clear().
  if (!scrollBarAdded_ && bottom > area_->viewport()->height()) {
    scrollBarAdded_ = true;
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    narrowControls();
  }
  if (scrollBarAdded_) canvas_->setMinimumHeight(bottom);
}

// Shrinks controls that the new scroll bar would cover and never widens any. If the client width
// drops from 640 to 624, a control at x = 600 that is 40 wide becomes 24 wide.
void Screen::narrowControls() {
  const int client = clientWidth();
  for (const auto& item : items_) {
    QWidget* control = item->control;
    if (control == nullptr || control->x() + control->width() <= client) continue;
    control->resize(std::max(1, client - control->x()), control->height());
  }
}

ScreenItem& Screen::addItem(ItemKind kind, QWidget* control, int widthCells, int heightRows) {
  auto item = std::make_unique<ScreenItem>();
  item->kind = kind;
  item->column = kind == ItemKind::KeyReader ? 0 : cursorColumn_;
  item->row = kind == ItemKind::KeyReader ? 0 : cursorRow_;
  item->control = control;
  // Stored before it is placed, so narrowControls() sees the new item too. The returned reference
  // survives growth of the vector, since the vector holds pointers; it ends with removeItem() or
  // clear().
  items_.push_back(std::move(item));
  ScreenItem& added = *items_.back();
  place(control, added.column, added.row, widthCells, heightRows);
  if (kind != ItemKind::Text) control->installEventFilter(keyHandler_);
  return added;
}

void Screen::puts(std::u16string_view text, uint32_t style) {
  for (const auto& item : items_) {
    // Position and length together identify a text. Writing "Done" over "Wait" reuses the label,
    // while "Finished" at the same place adds a second one.
    if (item->kind == ItemKind::Text && item->column == cursorColumn_ && item->row == cursorRow_ &&
        item->textLength == text.size() && item->control) {
      auto* label = static_cast<QLabel*>(item->control.data());
      label->setText(toQString(text));
      label->setFont(styleFont(style));
      applyTextStyle(*label, style);
      item->style = style;
      cursorColumn_ += static_cast<int32_t>(text.size());
      return;
    }
  }
  auto* label = new QLabel(toQString(text));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setFont(styleFont(style));
  applyTextStyle(*label, style);
  ScreenItem& item = addItem(ItemKind::Text, label, static_cast<int>(text.size()), 1);
  item.textLength = text.size();
  item.style = style;
  // Moves by the number of UTF-16 units: five characters written at column 5 leave the cursor at
  // column 10. The row never changes, even at the right edge.
  cursorColumn_ += static_cast<int32_t>(text.size());
}

ScreenItem* Screen::itemAtCursor(ItemKind kind) {
  const int32_t column = kind == ItemKind::KeyReader ? 0 : cursorColumn_;
  const int32_t row = kind == ItemKind::KeyReader ? 0 : cursorRow_;
  for (const auto& item : items_) {
    // Returns the oldest match. Texts have no length check here, so puts() does its own search.
    if (item->kind == kind && item->column == column && item->row == row) return item.get();
  }
  return nullptr;
}

ScreenItem& Screen::addField(uint32_t style, uint32_t flags, uint16_t maxLength, uint16_t displayWidth) {
  auto* edit = new QLineEdit;
  edit->setFrame(false);
  edit->setFont(styleFont(style));
  edit->setTextMargins(0, 0, 0, 0);
  // A display width of 0 makes the field as wide as its maximum length.
  const int width = displayWidth != 0 ? displayWidth : maxLength;
  ScreenItem& item = addItem(ItemKind::Field, edit, width, 1);
  item.style = style;
  applyFieldFlags(item, flags, maxLength);
  // A typed character that fills the field reports it; text set by a
  // connection or the program does not.
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& text) {
    // Looks the item up again rather than keeping a reference, which would dangle once the item is
    // removed. A maximum length of 0 switches this report off.
    ScreenItem* edited = itemForControl(edit);
    if (edited != nullptr && edited->maxLength != 0 && text.size() >= edited->maxLength) {
      report(*edited, kKeyFieldFull);
    }
  });
  item.window = platform::createWindowEx(0, kFieldWindowClass, u"", 0, handle_, nullptr);
  if (item.window != nullptr && !ui::tieWindowToWidget(item.window, edit)) {
    platform::destroyWindow(item.window);
    item.window = nullptr;
  }
  return item;
}

void Screen::applyFieldFlags(ScreenItem& item, uint32_t flags, uint16_t maxLength) {
  auto* edit = static_cast<QLineEdit*>(item.control.data());
  item.flags = flags;
  item.maxLength = maxLength;
  // The item keeps the new flags and length even when its control is already gone.
  if (edit == nullptr) return;
  edit->setMaxLength(maxLength != 0 ? maxLength : 32767);
  edit->setReadOnly((flags & kFlagShowOnly) != 0);
  edit->setEchoMode((flags & kFlagPassword) != 0 ? QLineEdit::Password : QLineEdit::Normal);
  // Lower case wins when both case flags are set.
  setFieldCase(*edit, (flags & kFlagLowerCase) != 0 ? FieldCase::Lower
                      : (flags & kFlagUpperCase) != 0 ? FieldCase::Upper
                                                      : FieldCase::Any);
}

void Screen::clearField(ScreenItem& item) {
  if (auto* edit = static_cast<QLineEdit*>(item.control.data())) edit->clear();
}

ScreenItem& Screen::addButton(std::u16string_view label, uint32_t style) {
  auto* button = new QPushButton(toQString(label));
  button->setFont(styleFont(style));
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this, button] {
    // Mouse and keyboard activation both arrive here as kKeySelect.
    if (ScreenItem* clicked = itemForControl(button)) report(*clicked, kKeySelect);
  });
  // Four cells beyond the label: "OK" takes six cells, which is 50 pixels with 8-pixel columns.
  ScreenItem& item = addItem(ItemKind::Button, button, static_cast<int>(label.size()) + 4, 1);
  item.style = style;
  return item;
}

ScreenItem& Screen::addList(const std::vector<std::u16string>& lines, int32_t rows) {
  auto* list = new QListWidget;
  list->setFont(baseFont_);  // item views don't take the window's font
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setUniformItemSizes(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  size_t longest = 0;
  for (const auto& line : lines) longest = std::max(longest, line.size());
  const int visibleRows = std::max(1, rows);
  ScreenItem& item = addItem(ItemKind::List, list, static_cast<int>(longest) + 2, visibleRows);
  setListLines(item, lines);
  // Room for the frame, so `rows` whole lines show, and for the scroll bar
  // when they don't all show, so it covers no text.
  int width = list->width();
  // Eight lines in five visible rows need the bar, five lines don't. The sum is still limited to
  // the space left of the right edge.
  if (static_cast<int>(lines.size()) > visibleRows) width += list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  list->resize(std::min(width, std::max(1, clientWidth() - list->x())),
               list->height() + 2 * list->frameWidth());
  return item;
}

void Screen::setListLines(ScreenItem& item, const std::vector<std::u16string>& lines) {
  auto* list = static_cast<QListWidget*>(item.control.data());
  if (list == nullptr) return;
  QStringList wanted;
  for (const auto& line : lines) wanted << toQString(line);
  QStringList shown;
  for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
  // An unchanged list is left alone, which keeps its selection and scroll position.
  if (shown == wanted) return;
  const int row = list->currentRow();
  list->clear();
  for (const QString& line : wanted) {
    auto* entry = new QListWidgetItem(line, list);
    entry->setSizeHint(QSize(0, rowHeight_));
  }
  // The current line is restored by index, not by text, and only if the new list is long enough.
  if (row >= 0 && row < list->count()) list->setCurrentRow(row);
}

ScreenItem& Screen::addKeyReader() {
  // Takes the focus and the keys, shows nothing.
  auto* reader = new QWidget;
  reader->setFocusPolicy(Qt::StrongFocus);
  reader->setAttribute(Qt::WA_InputMethodEnabled, false);
  ScreenItem& item = addItem(ItemKind::KeyReader, reader, 0, 1);
  // Overrides the size place() gave it. The widget stays shown because a hidden one can't hold the
  // focus.
  reader->setGeometry(0, 0, 1, 1);
  item.flags = 0xFFFFFFFF;  // every key it reports ends its wait
  return item;
}

void Screen::removeItem(const ScreenItem& item, uint32_t code) {
  auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& held) { return held.get() == &item; });
  if (found == items_.end()) return;
  // Taken out of the list before it is discarded, as in clear(). The caller's reference is dead
  // afterwards; an item not in the list is ignored.
  std::unique_ptr<ScreenItem> removed = std::move(*found);
  items_.erase(found);
  discard(*removed, code);
}

void Screen::focus(ScreenItem& item) {
  if (item.control) item.control->setFocus(Qt::OtherFocusReason);
}

void Screen::scrollIntoView(ScreenItem& item) {
  // A margin of one: the scroll area leaves the last pixel row out otherwise.
  if (item.control) area_->ensureWidgetVisible(item.control, 0, 1);
}

void Screen::scrollRows(int rows) {
  QScrollBar* bar = area_->verticalScrollBar();
  // Negative rows scroll up; the bar keeps the value within its range.
  bar->setValue(bar->value() + rows * rowHeight_);
}

std::shared_ptr<ScreenWait> Screen::startWait(ScreenItem& item) {
  // A call still waiting on the item ends with kNoScreen; one that has ended keeps its outcome.
  if (item.wait) item.wait->abandon(kNoScreen);
  item.wait = std::make_shared<ScreenWait>();
  return item.wait;
}

bool Screen::waiting() const {
  // An ended wait stays on its item until the next startWait(), so having one isn't enough: it
  // must still be open.
  return std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->wait && item->wait->open(); });
}

ScreenItem* Screen::itemForControl(const QObject* control) {
  for (const auto& item : items_) {
    if (static_cast<const QObject*>(item->control.data()) == control) return item.get();
  }
  return nullptr;
}

void Screen::report(ScreenItem& item, uint32_t code) {
  // A refused code leaves the wait running, so the user can go on typing.
  if (!item.wait || !flagsAccept(item.flags, code)) return;
  WaitOutcome outcome;
  outcome.code = code;
  if (item.kind == ItemKind::Field) {
    if (auto* edit = static_cast<QLineEdit*>(item.control.data())) outcome.text = toU16(edit->text());
  } else if (item.kind == ItemKind::List) {
    if (auto* list = static_cast<QListWidget*>(item.control.data())) {
      const QList<QListWidgetItem*> selected = list->selectedItems();
      outcome.selection = selected.isEmpty() ? -1 : list->row(selected.front());
    }
  }
  // Only the first accepted report counts; finish() ignores later ones.
  item.wait->finish(std::move(outcome));
}

void Screen::keyReaderKey(ScreenItem& item, int qtKey) {
  const auto finishWith = [](ScreenItem& reader, int key) {
    // Clearing the mark here is what cancels a pending Shift. For Shift followed at once by A, A
    // ends the wait and the timer below then finds nothing to report.
    reader.shiftPending = false;
    if (!reader.wait) return;
    WaitOutcome outcome;
    outcome.code = keyReaderCode(key);
    outcome.virtualKey = virtualKeyCode(key);
    reader.wait->finish(std::move(outcome));
  };
  if (qtKey != Qt::Key_Shift) {
    finishWith(item, qtKey);
    return;
  }
  // A Shift press counts only when no other key press follows on its
  // heels: the check runs after the events already queued.
  item.shiftPending = true;
  QPointer<QWidget> control = item.control;
  // The control is the timer's context, so the check is dropped if the reader is deleted first.
  QTimer::singleShot(0, control, [this, control, finishWith] {
    ScreenItem* reader = itemForControl(control);
    if (reader != nullptr && reader->shiftPending) finishWith(*reader, Qt::Key_Shift);
  });
}

void Screen::deliverInput(platform::HWND window, uintptr_t wParam, intptr_t lParam) {
  auto found = std::find_if(items_.begin(), items_.end(), [&](const auto& item) { return item->window == window; });
  if (found == items_.end()) return;
  ScreenItem& item = **found;
  if (wParam != status::devapi::kSuccess) {
    // A failed receive reports its detail code, which no flag accepts.
    report(item, static_cast<uint32_t>(lParam));
    return;
  }
  const auto* record = reinterpret_cast<const InputRecord*>(lParam);
  // Limits the count given in the record to kMaxDataCharacters before the text is read.
  const size_t length = std::min<size_t>(record->dataLength, kMaxDataCharacters);
  if (auto* edit = static_cast<QLineEdit*>(item.control.data())) {
    edit->setText(toQString(std::u16string_view(record->data, length)));
  }
  // Must precede the report, since an ended wait takes no connection ID. It is recorded even if
  // the flags refuse kKeyData, so a later key still returns it.
  if (item.wait) item.wait->recordConnection(record->connectionId);
  report(item, kKeyData);
}

}  // namespace kvx::devapi::screen
