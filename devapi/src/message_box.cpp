#include "message_box.h"

#include <QMessageBox>

#include "ui_thread.h"

namespace kvx::devapi {

namespace {

QString toQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int32_t showMessageBox(std::u16string_view caption, std::u16string_view text) {
  if (!acquireUiThread()) return kMessageBoxFailed;
  const QString title = toQString(caption);
  const QString body = toQString(text);
  const std::optional<int32_t> result = callOnUiThread([&] {
    QMessageBox box(QMessageBox::NoIcon, title, body, QMessageBox::Ok);
    // With OK its only button, Esc and the close button answer OK too.
    return box.exec() == QMessageBox::Ok ? kMessageBoxOk : kMessageBoxDismissed;
  });
  releaseUiThread();
  return result.value_or(kMessageBoxFailed);
}

}  // namespace kvx::devapi
