#pragma once

#include <QObject>

// The module's data module: the non-visual container of the transfer settings, the web-service
// settings and the directory listing of the file-transfer service. The load creates it before the
// main window and the unload destroys it after the main window; the application object owns it.
class TDtmVaZeduv final : public QObject {
    Q_OBJECT

public:
    explicit TDtmVaZeduv(QObject *parent = nullptr);
    ~TDtmVaZeduv() override;
};

// The module-wide instance, set while the module is loaded.
extern TDtmVaZeduv *DtmVaZeduv;
