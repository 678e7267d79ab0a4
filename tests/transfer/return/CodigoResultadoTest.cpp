// How a result file's name says where it goes.

#include "transfer/CodigoResultado.h"

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

// An empty optional means that the name gives no code at all, which is not the same as an empty
// code: "A120524XXXX" has the regional code "", while "A120524NULL.nap" has none.
struct CasoCodigo {
    const char *nombre;
    bool nominaAdicional;
    std::optional<QString> ftp;
    std::optional<QString> regional;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const CasoCodigo &caso, std::ostream *os) {
    *os << caso.nombre;
}

class CodigoDirectorio : public testing::TestWithParam<CasoCodigo> {};

TEST_P(CodigoDirectorio, DerivesTheFtpAndRegionalCodes) {
    const CasoCodigo &caso = GetParam();
    const QString nombre = QString::fromUtf8(caso.nombre);
    // The two codes part at a bare GIR ending, which the FTP code keeps and the regional one
    // drops: A120524XXGIR.nap gives XXGIR and XX.
    EXPECT_EQ(codigoDirectorioFTP(nombre, caso.nominaAdicional), caso.ftp);
    EXPECT_EQ(codigoDirectorioRegional(nombre, caso.nominaAdicional), caso.regional);
}

const auto none = std::nullopt;
QString s(const char *text) {
    return QString::fromUtf8(text);
}

INSTANTIATE_TEST_SUITE_P(
    Ejemplos, CodigoDirectorio,
    testing::Values(CasoCodigo{"A120524XXXXNOGIR.nap", false, s("XXXX"), s("XXXX")},
                    CasoCodigo{"A120524XXSURGIR.nap", false, s("XXSUR"), s("XXSUR")},
                    CasoCodigo{"A120524XXsurGIR.nap", false, s("XXsur"), s("XXsur")}, // "SURGIR" is read in any case
                    CasoCodigo{"A120524XXXX.nap", false, s("XXXX"), s("XXXX")},
                    CasoCodigo{"A120524XXGIR.nap", false, s("XXGIR"), s("XX")},
                    CasoCodigo{"A120524XXXX", false, s("A120524XXXX"), s("")}, // no extension: nothing to cut at
                    CasoCodigo{"A120524NULL.nap", false, none, none},
                    CasoCodigo{"WPZ_A120524XXXXNOGIR.INF", false, s("XXXX"), s("XXXX")},
                    CasoCodigo{"WPZ_A120524XXSURGIR.INF", false, s("XXSUR"), s("XXSUR")},
                    CasoCodigo{"WPZ_A120524XXGIR.INF", false, s("XXGIR"), s("XX")},
                    CasoCodigo{"WPZ_A120524XXXX.inf", false, s("XXXX.inf"),
                               s("XXXX.inf")}, // extension removed in exact case
                    CasoCodigo{"WPZ_A120524XXXX.ADI", true, s("XXXX"), s("XXXX")},
                    CasoCodigo{"WPZ_A120524XXXX.ADI", false, s("XXXX.ADI"), s("XXXX.ADI")},
                    CasoCodigo{"WPZ_PERSONAL DE DOBLE CONDICIÓN.INF", false, none, none}),
    [](const testing::TestParamInfo<CasoCodigo> &caso) { return "caso" + std::to_string(caso.index); });

// The category letter is read at the first character or, after WPZ, at the fifth, and in upper
// case only. Another letter there, or an empty name, gives Ninguna.
TEST(FormaNombreResultado, RecognisesPlainAndPrefixedNames) {
    EXPECT_EQ(formaNombreResultado(s("A120524X.nap")), FormaNombreResultado::Simple);
    EXPECT_EQ(formaNombreResultado(s("P120524X.nap")), FormaNombreResultado::Simple);
    EXPECT_EQ(formaNombreResultado(s("WPZ_T120524X.INF")), FormaNombreResultado::Prefijada);
    EXPECT_EQ(formaNombreResultado(s("WPZxS120524X.INF")), FormaNombreResultado::Prefijada); // 4th not examined
    EXPECT_EQ(formaNombreResultado(s("WPZ_X120524X.INF")), FormaNombreResultado::Ninguna);
    EXPECT_EQ(formaNombreResultado(s("resumen.log")), FormaNombreResultado::Ninguna);
    EXPECT_EQ(formaNombreResultado(s("a120524X.nap")), FormaNombreResultado::Ninguna);
    EXPECT_EQ(formaNombreResultado(QString()), FormaNombreResultado::Ninguna);
}

} // namespace
} // namespace quenza::transfer
