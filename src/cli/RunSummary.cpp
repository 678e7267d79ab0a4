/*
 * Turns the step results gathered during a run into one exit code and one JSON document.
 * exitCode() looks only at the recorded steps, while json() takes its code from the caller, so a
 * run refused before its first step can be reported with the same fields.
 */
#include "cli/RunSummary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quenza::cli {

namespace {

QString stateName(StepResult::State state) {
    switch (state) {
    case StepResult::State::Done:
        return u"done"_s;
    case StepResult::State::Failed:
        return u"failed"_s;
    case StepResult::State::Cancelled:
        return u"cancelled"_s;
    }
    return {};
}

QString resultName(ExitCode code) {
    switch (code) {
    case ExitCode::Done:
        return u"done"_s;
    case ExitCode::DoneWithFailures:
        return u"done-with-failures"_s;
    case ExitCode::Cancelled:
        return u"cancelled"_s;
    // The remaining codes share one name; the number in "exitCode" tells them apart.
    default:
        return u"nothing-done"_s;
    }
}

} // namespace

ExitCode RunSummary::exitCode() const {
    bool failures = false;
    for (const StepResult &step : steps) {
        // A cancelled step decides the code at once, whatever failed before it.
        if (step.state == StepResult::State::Cancelled)
            return ExitCode::Cancelled;
        if (step.state == StepResult::State::Failed)
            failures = true;
        // A step can end as Done and still have lost single files.
        if (step.progress.failures > 0)
            failures = true;
    }
    // Only the first step can give StepFailed, and only if no file got through: 0 done with 0
    // failures, or 3 done with 3 failures. With 5 done and 2 failures the run counts as done with
    // failures.
    if (!steps.isEmpty() && steps.constFirst().state == StepResult::State::Failed &&
        steps.constFirst().progress.filesDone == steps.constFirst().progress.failures)
        return ExitCode::StepFailed;
    return failures ? ExitCode::DoneWithFailures : ExitCode::Done;
}

QByteArray RunSummary::json(ExitCode code, const QString &refusal) const {
    QJsonObject root;
    // A run without a job file gets a JSON null here, not an empty string.
    root[u"job"_s] = job.isEmpty() ? QJsonValue() : QJsonValue(job);
    root[u"company"_s] = company;
    root[u"preview"_s] = preview;
    root[u"exitCode"_s] = int(code);
    root[u"result"_s] = resultName(code);
    if (!refusal.isEmpty())
        root[u"reason"_s] = refusal;
    QJsonArray list;
    for (const StepResult &step : steps) {
        QJsonObject item;
        item[u"step"_s] = step.step;
        item[u"operation"_s] = step.operation;
        item[u"state"_s] = stateName(step.state);
        // A previewed step carries its list of entries in place of the counters, even when that
        // list is empty.
        if (!step.previewed) {
            item[u"files"_s] = step.progress.filesDone;
            item[u"filesTotal"_s] = step.progress.filesTotal;
            item[u"bytes"_s] = step.progress.bytesDone;
            item[u"failures"_s] = step.progress.failures;
            item[u"closingLine"_s] = step.closingLine;
        }
        if (!step.error.isEmpty())
            item[u"error"_s] = step.error;
        if (step.previewed) {
            QJsonArray entries;
            for (const transfer::EntradaVistaPrevia &entry : step.preview)
                entries.append(QJsonObject{
                    {u"source"_s, entry.origen}, {u"destination"_s, entry.destino}, {u"reason"_s, entry.motivo}});
            item[u"preview"_s] = entries;
        }
        list.append(item);
    }
    root[u"steps"_s] = list;
    root[u"notRun"_s] = QJsonArray::fromStringList(notRun);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace quenza::cli
