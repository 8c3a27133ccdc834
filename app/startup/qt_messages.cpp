// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#include "app/startup/qt_messages.h"

#include <cstdio>
#include <string>

#include <QString>
#include <QtGlobal>

#include "settings/terminal_text.h"

namespace marumi::qt_messages {

namespace {

void writeEscaped(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The pattern (QT_MESSAGE_PATTERN) is Qt's; only the text is made safe.
    // Line ends stay: some of Qt's messages are laid out in lines.
    std::string line = printable(qFormatLogMessage(type, context, message).toStdString(), true);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void escapeControlCharacters()
{
    qInstallMessageHandler(writeEscaped);
}

} // namespace marumi::qt_messages
