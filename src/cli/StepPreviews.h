#pragma once

#include "cli/PolicyPrompts.h"
#include "transfer/ServicioFTP.h"
#include "transfer/VistaPrevia.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quenza::cli {

// What the steps without a preview in the window would do with each file, read from the FTP
// listings and the folders as they are now, without writing anything. Reasons: "nuevo",
// "reemplaza", "se omite: ya existe", "se pregunta: ya existe", "nombre no válido", and for a
// listing the service refuses, "listado rechazado"; a regional move adds to a skip that the source
// goes to the trash.

// The download of `directories` (FTP paths) into `mirror`, listed through the service.
QList<transfer::EntradaVistaPrevia> previewDownload(const transfer::DatosServicioFTP &data,
                                                    const QStringList &directories, const QString &mirror);

// The regional copy (a move when `moving`) of MEDIC, PED and the four regions from `regional` into
// `mirror`; files of the same name in the mirror get the answer of `policy`.
QList<transfer::EntradaVistaPrevia> previewRegional(const QString &regional, const QString &mirror, OnExists policy,
                                                    bool moving);

// The backup of `source` into the dated folder that `moment` names under `destination`.
QList<transfer::EntradaVistaPrevia> previewBackup(const QString &source, const QString &destination,
                                                  const QDateTime &moment);

} // namespace quenza::cli
