/*
 * Shows the progress of one job at a time in labels and in a progress bar that belongs to the
 * window. seguir connects the job's progress signal to mostrar and the button to the job's cancel;
 * terminar and reiniciar cut both connections. The two text functions work from the progress
 * record alone, so they can be used without a panel.
 */
#include "transfer/PanelTrabajo.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

namespace quenza::transfer {

namespace {

// Units step by 1024 and the Spanish format is fixed, whatever the system's language: 1572864
// bytes read "1,5 MB".
QString tamano(qint64 bytes) {
    return QLocale(QLocale::Spanish, QLocale::Spain).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QLabel *etiqueta(QWidget *padre, const QString &nombre) {
    auto *label = new QLabel(padre);
    label->setObjectName(nombre);
    return label;
}

} // namespace

PanelTrabajo::PanelTrabajo(QProgressBar &barra, QWidget *parent)
    : QWidget(parent)
    , m_barra(barra) {
    setObjectName(QStringLiteral("PanelTrabajo"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    LblArchivoActual = etiqueta(this, QStringLiteral("LblArchivoActual"));
    // The name takes the room that is left; the whole path is in its tip.
    LblArchivoActual->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The ignored size policy would let the layout squeeze the name down to nothing; this keeps a
    // readable minimum.
    LblArchivoActual->setMinimumWidth(80);
    LblCantidades = etiqueta(this, QStringLiteral("LblCantidades"));
    LblVelocidad = etiqueta(this, QStringLiteral("LblVelocidad"));
    BtnCancelarTrabajo = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancelarTrabajo->setObjectName(QStringLiteral("BtnCancelarTrabajo"));
    fila->addWidget(LblArchivoActual, 1);
    fila->addWidget(LblCantidades);
    fila->addWidget(LblVelocidad);
    fila->addWidget(BtnCancelarTrabajo);
    reiniciar();
}

void PanelTrabajo::seguir(Job &job) {
    // Drops the connections to an earlier job first, so that one click cannot cancel through two
    // of them.
    reiniciar();
    m_progreso = connect(&job, &Job::progressChanged, this, &PanelTrabajo::mostrar);
    m_cancelar = connect(BtnCancelarTrabajo, &QPushButton::clicked, &job, &Job::cancel);
    BtnCancelarTrabajo->setEnabled(true);
}

void PanelTrabajo::reiniciar() {
    disconnect(m_progreso);
    disconnect(m_cancelar);
    LblArchivoActual->clear();
    LblArchivoActual->setToolTip({});
    LblCantidades->clear();
    LblVelocidad->clear();
    BtnCancelarTrabajo->setEnabled(false);
    m_barra.setRange(0, 1000);
    m_barra.setValue(0);
}

void PanelTrabajo::terminar(const QString &lineaFinal) {
    // Must come first, since it clears the label that then receives the closing line.
    reiniciar();
    LblArchivoActual->setText(lineaFinal);
    LblArchivoActual->setToolTip(lineaFinal);
}

QString PanelTrabajo::textoCantidades(const JobProgress &p) {
    QStringList partes;
    // A negative total means not known yet, while zero is a real total: 3 done of -1 gives "3
    // archivos", 0 of 0 gives "0 de 0 archivos".
    if (p.filesTotal >= 0)
        partes.append(QStringLiteral("%1 de %2 archivos").arg(p.filesDone).arg(p.filesTotal));
    else
        partes.append(QStringLiteral("%1 archivos").arg(p.filesDone));
    if (p.bytesTotal >= 0)
        partes.append(QStringLiteral("%1 de %2").arg(tamano(p.bytesDone), tamano(p.bytesTotal)));
    else
        partes.append(tamano(p.bytesDone));
    return partes.join(QStringLiteral(", "));
}

QString PanelTrabajo::textoVelocidad(const JobProgress &p) {
    if (p.bytesPerSecond <= 0)
        return p.bytesDone > 0 ? QStringLiteral("detenido") : QString();
    QString texto = tamano(p.bytesPerSecond) + QStringLiteral("/s");
    if (p.timeLeft) {
        // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as 1:02:05. Hours are
        // neither padded nor wrapped at 24.
        const qint64 s = p.timeLeft->count();
        texto += QStringLiteral(", quedan %1:%2:%3")
                     .arg(s / 3600)
                     .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    return texto;
}

void PanelTrabajo::mostrar(const JobProgress &p) {
    // Between files, what the job is doing ("Listando /NORTE").
    LblArchivoActual->setText(p.currentFile.isEmpty() ? p.activity : QFileInfo(p.currentFile).fileName());
    LblArchivoActual->setToolTip(p.currentFile.isEmpty() ? p.activity : p.currentFile);
    LblCantidades->setText(textoCantidades(p));
    LblVelocidad->setText(textoVelocidad(p));
    // Bytes decide when their total is above zero, then files; with neither, the bar stays empty
    // and nothing is divided by zero. Multiplying before dividing keeps the fraction: 3 of 8 gives
    // 375. The clamp holds the bar at 1000 if more arrives than was announced.
    qint64 milesimas = 0;
    if (p.bytesTotal > 0)
        milesimas = p.bytesDone * 1000 / p.bytesTotal;
    else if (p.filesTotal > 0)
        milesimas = p.filesDone * 1000 / p.filesTotal;
    m_barra.setValue(int(std::clamp<qint64>(milesimas, 0, 1000)));
}

} // namespace quenza::transfer
