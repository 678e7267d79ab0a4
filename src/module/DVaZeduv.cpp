#include "module/DVaZeduv.h"

TDtmVaZeduv *DtmVaZeduv = nullptr;

TDtmVaZeduv::TDtmVaZeduv(QObject *parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("DtmVaZeduv"));
}

TDtmVaZeduv::~TDtmVaZeduv() = default;
