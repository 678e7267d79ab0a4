#include "platform/Application.h"
#include "platform/Prompts.h"
#include "platform/QtPrompts.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>

namespace quenza {
namespace {

using test::PromptKind;
using test::ScriptedPrompts;

TEST(ScriptedPromptsTest, AnswersInScriptOrderAndRecordsWhatWasShown) {
    ScriptedPrompts script;
    // Each entry pairs an answer with an optional piece of text the prompt has to contain. They
    // are used up strictly in this order, whatever the kind of prompt.
    script.answerMessageDialog(PromptButton::No, QStringLiteral("Desea guardarlos?"))
        .answerQuestion(QStringLiteral("Omitir todos"))
        .answerBrowseForFolder(QStringLiteral("/tmp/espejo"), QStringLiteral("Seleccionar"))
        .answerSaveFile(std::nullopt)
        .answerMessageBox(PromptButton::Ok, QStringLiteral("Proceso Terminado"));
    {
        // Makes prompts() return the script until the block ends.
        ScopedPrompts installed(script);
        Prompts &current = prompts();
        EXPECT_EQ(current.messageDialog(QStringLiteral("Se han cambiado algunos Parámetros. Desea guardarlos?"),
                                        DialogType::Confirmation, PromptButton::Yes | PromptButton::No),
                  PromptButton::No);
        EXPECT_EQ(current.question(QStringLiteral("Copiar"), QStringLiteral("¿Reemplazar a.txt?"),
                                   {QStringLiteral("Reemplazar"), QStringLiteral("Omitir"),
                                    QStringLiteral("Omitir todos"), QStringLiteral("Cancelar")},
                                   3),
                  2);
        EXPECT_EQ(current.browseForFolder(QStringLiteral("Seleccionar Directorio"), QStringLiteral("/")),
                  QStringLiteral("/tmp/espejo"));
        EXPECT_EQ(current.saveFile({QStringLiteral("Guardar"), QStringLiteral("/w"), {}, {}, 0, QStringLiteral("log")}),
                  std::nullopt);
        // An empty button set counts as a lone Ok button, and the record below lists it that way.
        EXPECT_EQ(current.messageBox(QStringLiteral("Proceso Terminado"), {}, PromptButtons(), PromptIcon::None),
                  PromptButton::Ok);
    }
    // Leaving the block has put another Prompts back in place of the script.
    EXPECT_NE(&prompts(), &script);
    script.expectUsedUp();

    const QList<test::ShownPrompt> &shown = script.shown();
    // Fatal, since the checks below index into the list.
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.at(0).kind, PromptKind::MessageDialog);
    EXPECT_EQ(shown.at(0).dialogType, DialogType::Confirmation);
    EXPECT_EQ(shown.at(0).buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    EXPECT_EQ(shown.at(1).caption, QStringLiteral("Copiar"));
    EXPECT_EQ(shown.at(1).buttons.size(), 4);
    EXPECT_EQ(shown.at(2).directory, QStringLiteral("/"));
    EXPECT_EQ(shown.at(3).file.defaultSuffix, QStringLiteral("log"));
    EXPECT_EQ(shown.at(4).buttons, QStringList{QStringLiteral("Ok")});
}

TEST(ScriptedPromptsTest, FailsTheTestOnAPromptTheScriptDidNotExpect) {
    ScriptedPrompts script;
    // EXPECT_NONFATAL_FAILURE wants exactly one failure containing the given text. The inner
    // EXPECT_EQ must therefore hold: the single failure is the script's own, and the call still
    // returns the escape answer, here Cancel.
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(script.messageBox(QStringLiteral("Sorpresa"), QStringLiteral("C"),
                                    PromptButton::Yes | PromptButton::No | PromptButton::Cancel, PromptIcon::Error),
                  PromptButton::Cancel),
        "Sorpresa");

    // Queued for a text that the next prompt does not contain, so that prompt fails and gets No,
    // the escape answer for Yes and No.
    script.answerMessageBox(PromptButton::Yes, QStringLiteral("otro texto"));
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(script.messageBox(QStringLiteral("Sorpresa"), {},
                                                        PromptButton::Yes | PromptButton::No, PromptIcon::None),
                                      PromptButton::No),
                            "otro texto");
    // A prompt of another kind does not use up the queued message box either; it returns its
    // escape index, 0.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(script.question({}, QStringLiteral("Pregunta"), {QStringLiteral("A")}, 0), 0),
                            "Pregunta");
    // The mismatches left the scripted prompt in place; it answers the prompt it was written for.
    EXPECT_EQ(
        script.messageBox(QStringLiteral("otro texto"), {}, PromptButton::Yes | PromptButton::No, PromptIcon::None),
        PromptButton::Yes);
    // Failed prompts are recorded as well: three mismatches and the one that matched.
    EXPECT_EQ(script.shown().size(), 4);
}

TEST(ScriptedPromptsTest, FailsTheTestOnAnAnswerThePromptDoesNotOffer) {
    ScriptedPrompts script;
    script.answerMessageDialog(PromptButton::Yes).answerQuestion(QStringLiteral("Todos"));
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(script.messageDialog(QStringLiteral("Aviso"), DialogType::Warning, PromptButton::Ok),
                  PromptButton::Ok),
        "Yes");
    EXPECT_NONFATAL_FAILURE(
        EXPECT_EQ(script.question({}, QStringLiteral("Q"), {QStringLiteral("Uno"), QStringLiteral("Otro")}, 1), 1),
        "Todos");
}

TEST(ScriptedPromptsTest, ReportsScriptedPromptsThatWereNeverShown) {
    ScriptedPrompts script;
    script.answerOpenFile(QStringLiteral("/a"), QStringLiteral("Archivo a Adicionar"));
    // The failure quotes the text expected by the unused entry, which shows which prompt never
    // came.
    EXPECT_NONFATAL_FAILURE(script.expectUsedUp(), "Archivo a Adicionar");
}

TEST(PromptsTest, PipeFiltersBecomeQtNameFilters) {
    // The text alternates label and pattern. Several patterns in one entry are separated by
    // semicolons and become a space-separated list in parentheses, so "*.txt;*.TXT" turns into
    // "(*.txt *.TXT)". Brackets in the label are left alone.
    EXPECT_EQ(filtersFromPipeText(QStringLiteral(
                  "Archivo de log [*.log]|*.log|Archivo de texto [*.txt]|*.txt;*.TXT|Todos los archivos [*.*]|*.*")),
              (QStringList{QStringLiteral("Archivo de log [*.log] (*.log)"),
                           QStringLiteral("Archivo de texto [*.txt] (*.txt *.TXT)"),
                           QStringLiteral("Todos los archivos [*.*] (*.*)")}));
    EXPECT_TRUE(filtersFromPipeText(QString()).isEmpty());
}

TEST(PromptsTest, EscapeButtonIsCancelThenNoThenTheFirstOffered) {
    // Abort, Retry and Ignore contain neither Cancel nor No, so the first of them is taken; an
    // empty set gives Ok.
    const std::pair<PromptButtons, PromptButton> cases[] = {
        {PromptButton::Yes | PromptButton::No | PromptButton::Cancel, PromptButton::Cancel},
        {PromptButton::Yes | PromptButton::No, PromptButton::No},
        {PromptButton::Abort | PromptButton::Retry | PromptButton::Ignore, PromptButton::Abort},
        {PromptButtons(), PromptButton::Ok},
    };
    for (const auto &[buttons, expected] : cases)
        EXPECT_EQ(escapeButton(buttons), expected) << buttons.toInt();
}

// Acts on the modal dialog of type Dialog once its event loop runs; waits for it to be shown.
template <typename Dialog> void whenShown(std::function<void(Dialog *)> act) {
    // Must be set up before the blocking call, because the timer fires only once an event loop
    // runs. If no modal dialog of the wanted type is active yet, it queues itself again. Actions
    // may capture the test's locals by reference, as the blocking call keeps them alive until the
    // dialog closes.
    QTimer::singleShot(0, [act] {
        if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget()))
            act(dialog);
        else
            whenShown<Dialog>(act);
    });
}

class QtPromptsTest : public testing::Test {
protected:
    void SetUp() override { Application::instance().setOwnerWindow(&m_owner); }
    // The Application instance outlives the fixture, so the pointer is cleared before m_owner is
    // destroyed.
    void TearDown() override { Application::instance().setOwnerWindow(nullptr); }

    QWidget m_owner;
    QtPrompts m_prompts;
};

TEST_F(QtPromptsTest, MessageBoxShowsTheTextOverTheOwnerAndReturnsThePressedButton) {
    QString shownText;
    QWidget *shownParent = nullptr;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        shownText = box->windowTitle() + QLatin1Char('|') + box->text();
        shownParent = box->parentWidget();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // Clicking closes the box; without it the messageBox() call below would never return.
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(m_prompts.messageBox(QStringLiteral("Texto"), QStringLiteral("Título"),
                                   PromptButton::Yes | PromptButton::No, PromptIcon::Error),
              PromptButton::No);
    EXPECT_EQ(shownText, QStringLiteral("Título|Texto"));
    EXPECT_EQ(shownParent, &m_owner);
}

TEST_F(QtPromptsTest, QuestionReturnsTheChosenIndexOrTheEscapeChoice) {
    const QStringList choices{QStringLiteral("Reemplazar"), QStringLiteral("Omitir"), QStringLiteral("Cancelar")};
    whenShown<QMessageBox>([](QMessageBox *box) {
        // The choices are free texts with no standard button role to look up, so the button is
        // found by its label.
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QStringLiteral("Omitir"))
                button->click();
        }
    });
    EXPECT_EQ(m_prompts.question(QStringLiteral("Copiar"), QStringLiteral("¿Reemplazar?"), choices, 2), 1);

    // Rejecting the box is what the Escape key does, and it has to give the escape index passed
    // in, 2.
    whenShown<QMessageBox>([](QMessageBox *box) { box->reject(); });
    EXPECT_EQ(m_prompts.question(QStringLiteral("Copiar"), QStringLiteral("¿Reemplazar?"), choices, 2), 2);
}

// The module's messages break lines with a lone CR (the sign-on refusal is "QuenzA", CR, the
// server's reason); a box that shows them must not run the two lines together.
TEST_F(QtPromptsTest, MessageBoxAndQuestionBreakTheLineAtEveryCarriageReturn) {
    // Holds both forms of line break: a lone CR becomes one LF, and a CR LF pair also becomes one
    // LF, not two.
    const QString sent = QStringLiteral("QuenzA\rNo se pudo confirmar el ingreso.\r\nIntente de nuevo.");
    const QString shown = QStringLiteral("QuenzA\nNo se pudo confirmar el ingreso.\nIntente de nuevo.");
    QString boxText;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        boxText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    m_prompts.messageBox(sent, QString(), PromptButton::Ok, PromptIcon::Error);
    EXPECT_EQ(boxText, shown);

    QString questionText;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        questionText = box->text();
        box->reject();
    });
    // With a single choice the escape index is 0 as well, so only the text is of interest here.
    m_prompts.question(QStringLiteral("Copiar"), sent, {QStringLiteral("Aceptar")}, 0);
    EXPECT_EQ(questionText, shown);
}

TEST_F(QtPromptsTest, MessageDialogUsesTheApplicationTitleAsCaption) {
    Application::instance().setTitle(QStringLiteral("Transferencia"));
    QString caption;
    whenShown<QMessageBox>([&](QMessageBox *box) {
        caption = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(m_prompts.messageDialog(QStringLiteral("Aviso"), DialogType::Information, PromptButton::Ok),
              PromptButton::Ok);
    // The title belongs to the shared Application, so it is cleared before the last check to keep
    // it out of later tests.
    Application::instance().setTitle(QString());
    EXPECT_EQ(caption, QStringLiteral("Transferencia"));
}

TEST_F(QtPromptsTest, SaveDialogAddsTheDefaultSuffixAndCancelGivesNothing) {
    QTemporaryDir folder;
    whenShown<QFileDialog>([](QFileDialog *dialog) {
        dialog->selectFile(QStringLiteral("registro"));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    const FileDialogOptions options{QStringLiteral("Guardar registro"),
                                    folder.path(),
                                    {},
                                    filtersFromPipeText(QStringLiteral("Archivo de log [*.log]|*.log")),
                                    0,
                                    QStringLiteral("log")};
    // "registro" was typed without an extension, and the default suffix "log" makes it
    // registro.log.
    EXPECT_EQ(m_prompts.saveFile(options), folder.filePath(QStringLiteral("registro.log")));

    // A cancelled dialog gives nullopt rather than an empty path.
    whenShown<QFileDialog>([](QFileDialog *dialog) { dialog->reject(); });
    EXPECT_EQ(m_prompts.openFile(options), std::nullopt);
}

// A working folder not made yet (a fresh account's NM/Wrk) opens the dialog in its nearest folder
// that exists, with no name typed in; it never falls back to the process's working folder.
TEST_F(QtPromptsTest, FileDialogsOnAMissingFolderStartInItsNearestExistingParent) {
    QTemporaryDir folder;
    // Neither NM nor Wrk exists, so the nearest existing parent is the temporary folder itself.
    const QString missing = folder.filePath(QStringLiteral("NM/Wrk"));
    const FileDialogOptions options{QStringLiteral("Guardar registro"), missing, {}, {}, 0, QStringLiteral("log")};
    for (const bool save : {true, false}) {
        QString shownFolder;
        QStringList shownNames;
        whenShown<QFileDialog>([&](QFileDialog *dialog) {
            // Read while the dialog is still open, since it is gone once the call returns.
            shownFolder = dialog->directory().absolutePath();
            shownNames = dialog->selectedFiles();
            dialog->reject();
        });
        EXPECT_EQ(save ? m_prompts.saveFile(options) : m_prompts.openFile(options), std::nullopt);
        EXPECT_EQ(shownFolder.toStdString(), QDir(folder.path()).absolutePath().toStdString())
            << (save ? "save" : "open");
        // Opening a dialog on a path whose last part does not exist can leave that part as the
        // typed file name, which would offer to save a file called Wrk.
        for (const QString &name : std::as_const(shownNames))
            EXPECT_NE(QFileInfo(name).fileName(), QStringLiteral("Wrk")) << (save ? "save" : "open");
    }
}

TEST_F(QtPromptsTest, FolderBrowserReturnsTheChosenFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("espejo")));
    whenShown<QFileDialog>([&](QFileDialog *dialog) {
        EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
        // The subfolder is picked by its full path, so the result must be that folder and not the
        // one the browser started in.
        dialog->selectFile(folder.filePath(QStringLiteral("espejo")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(m_prompts.browseForFolder(QStringLiteral("Seleccionar Directorio"), folder.path()),
              folder.filePath(QStringLiteral("espejo")));
}

} // namespace
} // namespace quenza
