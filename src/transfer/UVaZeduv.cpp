#include "transfer/UVaZeduv.h"

#include "controls/ZNotas.h"
#include "module/VEvUvada.h"

TFrmVaZeduv *FrmVaZeduv = nullptr;

TFrmVaZeduv::TFrmVaZeduv(QWidget *parent)
    : TFrmFormaProcesos(parent) {
    setObjectName(QStringLiteral("FrmVaZeduv"));
    setWindowTitle(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos"));
    NotasQuenza->TituloForma = windowTitle();
    resize(751, 663);
}

TFrmVaZeduv::~TFrmVaZeduv() = default;

void TFrmVaZeduv::FormCreate() {
    ContextoSesion::instancia().CodigoPrograma = QStringLiteral("ZVaZeduv");
    TFrmFormaProcesos::FormCreate();
}
