// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the marumi2 developers
#pragma once
// The rabbit settings dialog: picks which of the four rabbits the mascot
// shows, and stores the choice.
#include <array>
#include <cstdint>

#include "dialogs/dialog_window.h"
#include "render/atlas.h"
#include "settings/settings.h"

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace marumi {

class RabbitDialog : public DialogWindow {
    Q_OBJECT
public:
    // Does the whole load: layout, preselection of rabbit `kind`, placement,
    // fonts and icons. The caller shows it. `settings` must outlive the
    // dialog.
    RabbitDialog(std::int16_t kind, const settings::Settings &settings);

    static constexpr int kKinds = atlas::kKinds;

    // The rabbit chosen last, or the one it opened with.
    std::int16_t kind() const { return kind_; }

signals:
    // OK: the rabbit to show from now on (also when it did not change).
    void kindChosen(int kind);

private:
    void accept();
    void keepTabStopAtChecked();

    std::int16_t kind_;
    const settings::Settings &settings_;
    QGroupBox *frame_ = nullptr;
    PictureBox *icons_ = nullptr;
    std::array<QRadioButton *, kKinds> options_{};
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};

} // namespace marumi
