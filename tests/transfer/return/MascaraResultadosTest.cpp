// The check boxes that choose the result files, the results memo's Delete key and the activity-log
// line.

#include "OperationTestSupport.h"
#include "platform/FormatSettings.h"
#include "transfer/MascaraResultados.h"
#include "transfer/RegistroActividad.h"
#include "transfer/RetornoResultados.h"

#include <gtest/gtest.h>

namespace quenza::transfer {
namespace {

TEST(MascaraResultados, FollowsTheTwoCheckBoxes) {
    MascaraResultados seleccion;
    // The mask is compared as one string, so the order of the patterns counts; this starting order
    // differs from the one that unchecking the results box gives in the next test.
    EXPECT_EQ(seleccion.mascara(), QStringLiteral("*.err;*.log;*.nap"));
    EXPECT_FALSE(seleccion.nominaAdicionalHabilitada());

    seleccion.marcarNominaAdicional(true); // disabled: no effect
    EXPECT_FALSE(seleccion.nominaAdicional());

    seleccion.marcarResultados(true);
    EXPECT_EQ(seleccion.mascara(), QStringLiteral("*.inf"));
    EXPECT_TRUE(seleccion.nominaAdicionalHabilitada());
    // With the results box checked, the call that was ignored above takes effect and moves the
    // mask from *.inf to *.adi.
    seleccion.marcarNominaAdicional(true);
    EXPECT_EQ(seleccion.mascara(), QStringLiteral("*.adi"));
    seleccion.marcarNominaAdicional(false);
    EXPECT_EQ(seleccion.mascara(), QStringLiteral("*.inf"));
}

TEST(MascaraResultados, UncheckingResultsClearsTheAdditionalPayrollWhateverItShowed) {
    MascaraResultados seleccion;
    seleccion.marcarResultados(true);
    seleccion.marcarNominaAdicional(true);
    // Unchecking the first box has to clear the second as well, or the additional payroll would
    // stay marked while its box is disabled.
    seleccion.marcarResultados(false);
    EXPECT_EQ(seleccion.mascara(), QStringLiteral("*.nap;*.err;*.log"));
    EXPECT_FALSE(seleccion.nominaAdicional());
    EXPECT_FALSE(seleccion.nominaAdicionalHabilitada());
}

TEST(RegistroRetorno, OnlyTheDeleteKeyEmptiesTheMemo) {
    test::RecordingLog memo;
    memo.append(QStringLiteral("linea"));
    teclaEnRegistroRetorno(Qt::Key_Backspace, memo);
    EXPECT_EQ(memo.lines.size(), 1);
    teclaEnRegistroRetorno(Qt::Key_Delete, memo);
    EXPECT_TRUE(memo.lines.isEmpty());
}

TEST(RegistroActividad, StampsTheMessageWithDateTimeColonAndTab) {
    // The expected strings hold only under this date format, so another setting stops the test
    // here instead of showing up as a wrong line.
    ASSERT_EQ(formatSettings().shortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(lineaRegistroActividad(QDateTime(QDate(2014, 3, 12), QTime(10, 15, 7)), QStringLiteral("BTNCOPIAR - x")),
              QStringLiteral("12/03/2014 10:15:07:\tBTNCOPIAR - x"));
    // At midnight the time is left out altogether, and the colon follows the date directly.
    EXPECT_EQ(lineaRegistroActividad(QDateTime(QDate(2014, 3, 12), QTime(0, 0)), QStringLiteral("m")),
              QStringLiteral("12/03/2014:\tm"));
}

} // namespace
} // namespace quenza::transfer
