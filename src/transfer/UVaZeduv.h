#pragma once

#include "framework/UGnProce.h"

// The module's main window, the one the host shows in its frame: a process window whose work area
// holds the transfer tabs. The load creates it, owned by the application object, as a child of the
// host's window; the unload closes and destroys it.
class TFrmVaZeduv final : public TFrmFormaProcesos {
    Q_OBJECT

public:
    explicit TFrmVaZeduv(QWidget *parent = nullptr);
    ~TFrmVaZeduv() override;

    // Sets the program code, then runs the process window's show sequence.
    void FormCreate() override;
};

// The module-wide instance, set while the module is loaded.
extern TFrmVaZeduv *FrmVaZeduv;
