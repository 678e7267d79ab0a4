#include "transfer/UVaZeduv.h"

#include "module/VEvUvada.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

TFrmVaZeduv *FrmVaZeduv = nullptr;

namespace {
constexpr int MargenAlto = 18;
constexpr int MargenAncho = 2;

// The host's size less the margin, kept within the sizes a widget accepts.
int Limite(int tamano, int margen) {
    return tamano > margen ? std::min(tamano - margen, QWIDGETSIZE_MAX) : 0;
}
} // namespace

TFrmVaZeduv::TFrmVaZeduv(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , LblTitulo(new QLabel(this)) {
    setObjectName(QStringLiteral("FrmVaZeduv"));
    setWindowTitle(QStringLiteral("GESTION ADMON. REC. HUMANOS - Nómina -Transferencia de Archivos"));

    // The suite's look: Arial 8 pt (11 pixels high), black on the standard window colour.
    QFont letra(QStringLiteral("Arial"));
    letra.setPixelSize(11);
    setFont(letra);
    QPalette paleta = palette();
    paleta.setColor(QPalette::WindowText, Qt::black);
    setPalette(paleta);
    setAutoFillBackground(true);

    LblTitulo->setObjectName(QStringLiteral("LblTitulo"));
    LblTitulo->setText(windowTitle());
    QFont letraTitulo = letra;
    letraTitulo.setBold(true);
    letraTitulo.setPixelSize(13);
    LblTitulo->setFont(letraTitulo);
    LblTitulo->setFrameShape(QFrame::StyledPanel);
    LblTitulo->setMargin(6);

    auto *disposicion = new QVBoxLayout(this);
    disposicion->setContentsMargins(4, 4, 4, 4);
    disposicion->addWidget(LblTitulo);
    disposicion->addStretch(1);

    resize(751, 663);
}

TFrmVaZeduv::~TFrmVaZeduv() = default;

void TFrmVaZeduv::CambiarAltura(int Alto) {
    setMaximumHeight(Limite(Alto, MargenAlto));
}

void TFrmVaZeduv::CambiarTamano(int Alto, int Ancho) {
    setMaximumHeight(Limite(Alto, MargenAlto));
    setMaximumWidth(Limite(Ancho, MargenAncho));
}

void TFrmVaZeduv::showEvent(QShowEvent *event) {
    ContextoSesion::instancia().CodigoPrograma = QStringLiteral("ZVaZeduv");
    QWidget::showEvent(event);
}
