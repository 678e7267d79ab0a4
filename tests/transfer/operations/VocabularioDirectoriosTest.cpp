/*
 * Checks how a transfer file's name yields a type code, a type folder and a date, and which
 * folders stand for category letters and regions. The type folder is found in two steps, name to
 * code and then code to folder, so one table row covers both. The functions take plain strings and
 * letters, so no file has to exist.
 */
#include "transfer/VocabularioDirectorios.h"

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

namespace voc = vocabulario;

TEST(VocabularioDirectoriosTest, FileNamesGiveCodeTypeFolderAndDate) {
    struct Case {
        const char *name;
        const char *code;
        const char *typeFolder;
        const char *date;
    };
    // The code is the text after the first seven characters up to the "_": J120524MEDIC_0001.txt
    // gives MEDIC. A code that matches no type, even an empty one, falls back to DEDUCCIONES. The
    // date puts the second pair of digits first, so 120524 reads 05/12/24.
    const Case cases[] = {
        {"J120524MEDIC_0001.txt", "MEDIC", "SERVICIOS MÉDICOS", "05/12/24"},
        {"S120524PED_1.txt", "PED", "PLAN EDUCACIONAL", "05/12/24"},
        {"T010224PIG_9.tea", "PIG", "PIGNORACIONES", "02/01/24"},
        {"A120524ped_1.txt", "ped", "DEDUCCIONES", "05/12/24"}, // codes compare exactly
        {"A120524.txt", "", "DEDUCCIONES", "05/12/24"},         // no "_": empty code
        {"A120524_X.txt", "", "DEDUCCIONES", "05/12/24"},       // "_" at position 8
        {"A1205_Y.txt", "", "DEDUCCIONES", "05/12/_Y"},         // "_" before position 8
        {"A120524X_1.txt", "X", "DEDUCCIONES", "05/12/24"},
        {"A1205", "", "DEDUCCIONES", "05/12/"}, // too short for a date
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(voc::codigoTipo(name), QString::fromUtf8(c.code));
        EXPECT_EQ(voc::carpetaTipo(voc::codigoTipo(name)), QString::fromUtf8(c.typeFolder));
        EXPECT_EQ(voc::textoFechaArchivo(name), QString::fromUtf8(c.date));
    }
}

// J and S share one folder, and a letter without a folder gives an empty optional, not a default
// as type codes do.
TEST(VocabularioDirectoriosTest, CategoryLettersCompareExactly) {
    EXPECT_EQ(voc::carpetaCategoria(u'A'), QStringLiteral("ACTIVOS"));
    EXPECT_EQ(voc::carpetaCategoria(u'J'), QStringLiteral("JUBILADOS"));
    EXPECT_EQ(voc::carpetaCategoria(u'S'), QStringLiteral("JUBILADOS"));
    EXPECT_EQ(voc::carpetaCategoria(u'T'), QStringLiteral("TEMPORALES"));
    for (char16_t other : {u'a', u'j', u'X', u'1'})
        EXPECT_FALSE(voc::carpetaCategoria(other).has_value());
}

// List equality depends on order, so swapping two folders fails here even with the same names.
TEST(VocabularioDirectoriosTest, RegionalFoldersInTransferOrder) {
    EXPECT_EQ(voc::carpetasRegionales(),
              (QStringList{QStringLiteral("MEDIC"), QStringLiteral("PED"), QStringLiteral("REGIONAL NORTE"),
                           QStringLiteral("REGIONAL CENTRO"), QStringLiteral("REGIONAL MAGDALENA MEDIO"),
                           QStringLiteral("REGIONAL ORIENTE")}));
}

} // namespace
} // namespace quenza::transfer
