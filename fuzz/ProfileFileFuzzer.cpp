// A profile file as found on disk (a configuration file a person or another program wrote): read
// whole, then changed in one place, which must keep everything else as it was.

#include "FuzzInput.h"

#include "platform/Errors.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QTemporaryDir>

using namespace quenza;

namespace {

using SectionValues = QList<std::pair<QString, QString>>;

QList<SectionValues> everySection(const ProfileFile &profile, const QStringList &sections) {
    QList<SectionValues> values;
    for (const QString &section : sections)
        values.append(profile.readSectionValues(section));
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("fuzz.ini"));
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(fuzz::bytes(data, size));
    }
    ProfileFile profile(fileName);
    const QStringList sections = profile.readSections();
    const QList<SectionValues> before = everySection(profile, sections);
    for (qsizetype index = 0; index < sections.size(); ++index) {
        profile.sectionExists(sections.at(index));
        for (const auto &[key, value] : before.at(index)) {
            profile.valueExists(sections.at(index), key);
            profile.readInteger(sections.at(index), key, 0);
        }
    }
    if (sections.isEmpty())
        return 0;

    const QString changed = sections.constFirst();
    const QString key = QStringLiteral("FuzzKey");
    const QString value = QStringLiteral("fuzz value");
    try {
        profile.writeString(changed, key, value);
    } catch (const Error &) {
        return 0; // a name that could not be read back as written
    }
    fuzz::require(profile.readString(changed, key) == value, "a written value reads back");
    const QList<SectionValues> after = everySection(profile, sections);
    for (qsizetype index = 1; index < sections.size(); ++index)
        fuzz::require(after.at(index) == before.at(index), "writing one section keeps the others");
    return 0;
}
