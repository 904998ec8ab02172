// option.ini as the windows read, repair and write it.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include "office_combo.h"
#include <QRadioButton>

#include "app_fakes.h"
#include "app_widgets.h"
#include "track_choice.h"
#include "program_places.h"
#include "skins.h"

namespace vantoro::app::testing {
namespace {

// A start with no option.ini must write the whole file with every default, create the default
// output folder, and show those defaults in both windows, with no warning and no failed write held
// for later.
TEST(AppSettings, FirstStartWritesTheCompleteFileAndTheDefaultFolder) {
  Program p;
  p.start();
  const QString out = p.places.defaultOutputFolder;
  // The text must match exactly: each section is followed by two blank lines and the keys come in
  // this order. Thread_Count is stored as 0 even though the combo shows "1", as the repair cases
  // below also expect.
  EXPECT_EQ(p.iniText(), QStringLiteral("[OutPath]\nOutPath=%1\n\n\n[Skin]\nSetSkin=0\n\n\n[Options]\n"
                                        "Thread_Count=0\nAfter_Done=0\nThread_Priority=3\nOverwrite_File=1\n"
                                        "Show_Preview=0\n")
                             .arg(out));
  EXPECT_TRUE(QFileInfo(out).isDir());
  EXPECT_EQ(widget<QLineEdit>(p.form1(), "Video_OutPut_Folder_Edit")->text(), out);
  EXPECT_EQ(p.form1().FileOutPutPath, out);
  EXPECT_EQ(p.form1().skinIndex(), 0);
  EXPECT_EQ(p.form5().bsSkinComboBox2->currentText(), QStringLiteral("1"));
  // From the repair cases: After_Done=0 checks box 1, Thread_Priority=3 checks box 12,
  // Overwrite_File=1 checks box 6, and Show_Preview=0 leaves box 8 unchecked.
  EXPECT_TRUE(p.form5().bsSkinCheckRadioBox1->isChecked());
  EXPECT_TRUE(p.form5().bsSkinCheckRadioBox12->isChecked());
  EXPECT_TRUE(p.form5().bsSkinCheckRadioBox6->isChecked());
  EXPECT_FALSE(p.form5().bsSkinCheckRadioBox8->isChecked());
  EXPECT_TRUE(p.dialogs.warnings.empty());
  // An empty result means the first-start write succeeded, so nothing is left to report.
  EXPECT_FALSE(p.settings->takeStartupWriteFailure());
}

// A complete file with one value replaced.
QString fileWith(const QString& key, const std::optional<QString>& value, const QString& outFolder) {
  // Builds a complete option.ini with SetSkin=2 and the five option keys at the defaults listed.
  // Only `key` gets the caller's value. For example, ("After_Done", "7") writes After_Done=7 where
  // After_Done=3 would be. A key that is not among the five leaves every default in place.
  QString text = QStringLiteral("[OutPath]\nOutPath=%1\n[Skin]\nSetSkin=2\n[Options]\n").arg(outFolder);
  const std::pair<const char*, const char*> keys[] = {{"Thread_Count", "0"},   {"After_Done", "3"},
                                                      {"Show_Preview", "0"},   {"Thread_Priority", "1"},
                                                      {"Overwrite_File", "0"}};
  for (const auto& [k, v] : keys) {
    if (key == QLatin1String(k)) {
      // A nullopt value drops the line altogether, so the key is missing from the file, not empty.
      if (value) text += QStringLiteral("%1=%2\n").arg(QLatin1String(k), *value);
    } else {
      text += QStringLiteral("%1=%2\n").arg(QLatin1String(k), QLatin1String(v));
    }
  }
  return text;
}

// Reads through a new Settings built from the program's places rather than asking the windows.
QString storedValue(const Program& p, SettingKey key) { return Settings(p.places).read(key); }

struct RepairCase {
  const char* key;
  std::optional<const char*> stored;  // nullopt: the key is absent
  // Checked against the options window once start-up has read the file.
  std::function<bool(TForm5&)> shown;
  const char* storedAfter;  // "Error": still absent
};

TEST(AppSettings, OptionsAreReadBackAndRepaired) {
  // Thread counts 1 to 19 are kept. 0, 20, words, the leading-zero "04" and a missing key all show
  // "1" and store "0". After_Done=2 checks box 4, the box setAfterDone uses for kSound. Values
  // that are out of range, zero-padded or empty fall back to box 1 and store "0". Bad priority,
  // overwrite and preview values are likewise shown and stored as their defaults.
  const RepairCase cases[] = {
      // The confirmed thread count survives a restart.
      {"Thread_Count", "4", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "4"; }, "4"},
      {"Thread_Count", "19", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "19"; }, "19"},
      {"Thread_Count", "1", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "1"},
      {"Thread_Count", "0", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "0"},
      {"Thread_Count", "20", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "0"},
      {"Thread_Count", "abc", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "0"},
      {"Thread_Count", "04", [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "0"},
      {"Thread_Count", std::nullopt, [](TForm5& f) { return f.bsSkinComboBox2->currentText() == "1"; }, "0"},
      {"After_Done", "2", [](TForm5& f) { return f.bsSkinCheckRadioBox4->isChecked(); }, "2"},
      {"After_Done", "7", [](TForm5& f) { return f.bsSkinCheckRadioBox1->isChecked(); }, "0"},
      {"After_Done", "01", [](TForm5& f) { return f.bsSkinCheckRadioBox1->isChecked(); }, "0"},
      {"After_Done", "", [](TForm5& f) { return f.bsSkinCheckRadioBox1->isChecked(); }, "0"},
      {"Thread_Priority", "0", [](TForm5& f) { return f.bsSkinCheckRadioBox9->isChecked(); }, "0"},
      {"Thread_Priority", "high", [](TForm5& f) { return f.bsSkinCheckRadioBox12->isChecked(); }, "3"},
      {"Overwrite_File", "0", [](TForm5& f) { return f.bsSkinCheckRadioBox3->isChecked(); }, "0"},
      {"Overwrite_File", "2", [](TForm5& f) { return f.bsSkinCheckRadioBox6->isChecked(); }, "1"},
      {"Show_Preview", "1", [](TForm5& f) { return f.bsSkinCheckRadioBox8->isChecked(); }, "1"},
      {"Show_Preview", std::nullopt, [](TForm5& f) { return !f.bsSkinCheckRadioBox8->isChecked(); }, "0"},
      {"Show_Preview", "Error", [](TForm5& f) { return !f.bsSkinCheckRadioBox8->isChecked(); }, "0"},
  };
  // Maps each ini name to its SettingKey, so only the key the case changed has its stored value
  // checked.
  const std::pair<const char*, SettingKey> keys[] = {{"Thread_Count", SettingKey::ThreadCount},
                                                     {"After_Done", SettingKey::AfterDone},
                                                     {"Show_Preview", SettingKey::ShowPreview},
                                                     {"Thread_Priority", SettingKey::ThreadPriority},
                                                     {"Overwrite_File", SettingKey::OverwriteFile}};
  for (const RepairCase& c : cases) {
    // Labels a failure with the key and its stored value, or "(absent)".
    SCOPED_TRACE(std::string(c.key) + "=" + (c.stored ? *c.stored : "(absent)"));
    // Each case uses a new Program, so one case's repair cannot reach the next.
    Program p;
    const std::optional<QString> stored = c.stored ? std::optional<QString>(QString::fromUtf8(*c.stored)) : std::nullopt;
    // The file is written before start, so start-up reads it instead of writing a first-start
    // file.
    p.writeIni(fileWith(QString::fromUtf8(c.key), stored, p.dir.filePath("out")));
    p.start();
    EXPECT_TRUE(c.shown(p.form5()));
    // Exactly one entry of `keys` matches c.key.
    for (const auto& [name, key] : keys) {
      if (QLatin1String(name) == QLatin1String(c.key)) {
        EXPECT_EQ(storedValue(p, key), QString::fromUtf8(c.storedAfter));
      }
    }
    // The preview switch reached the engine during start-up.
    EXPECT_EQ(p.form1().enginePreview(), p.form5().bsSkinCheckRadioBox8->isChecked());
  }
}

// Each stored value must be treated as unusable: the default folder is used, stored back and
// created. Nothing may appear in the working directory or, for "../out", in its parent.
TEST(AppSettings, OutputFolderIsReadCreatedOrDefaulted) {
  // A relative folder would be made wherever the program happened to be
  // started: it is repaired like a missing one.
  for (const char* stored : {"Error", "-1", "输出", "./out", "../out"}) {
    SCOPED_TRACE(stored);
    Program p;
    // Start-up runs from cwd/deeper, so "./out" would land in deeper and "../out" in cwd. The
    // checks below look at both places.
    const QString startedIn = p.dir.filePath(QStringLiteral("cwd/deeper"));
    QDir().mkpath(startedIn);
    const QString before = QDir::currentPath();
    QDir::setCurrent(startedIn);
    p.writeIni(QStringLiteral("[OutPath]\nOutPath=%1\n").arg(QString::fromUtf8(stored)));
    p.start();
    // Restored before the expectations, so later cases and tests run from the original directory.
    QDir::setCurrent(before);
    EXPECT_EQ(p.form1().FileOutPutPath, p.places.defaultOutputFolder);
    EXPECT_EQ(storedValue(p, SettingKey::OutPath), p.places.defaultOutputFolder);
    EXPECT_TRUE(QFileInfo(p.places.defaultOutputFolder).isDir());
    // The folder start-up ran from must stay empty, hidden entries included.
    EXPECT_EQ(QDir(startedIn).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    EXPECT_EQ(QDir(p.dir.filePath(QStringLiteral("cwd"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("deeper")});
  }
  {
    // A lower-case section and key still name the output folder. A nested absolute folder that
    // does not exist yet is created whole, and the default folder is never made.
    Program p;
    const QString wanted = p.dir.filePath(QStringLiteral(u"新建/深层/输出"));
    p.writeIni(QStringLiteral("[outpath]\noutpath=%1\n").arg(wanted));
    p.start();
    EXPECT_EQ(widget<QLineEdit>(p.form1(), "Video_OutPut_Folder_Edit")->text(), wanted);
    EXPECT_TRUE(QFileInfo(wanted).isDir());
    EXPECT_FALSE(QFileInfo(p.places.defaultOutputFolder).exists());
  }
}

// A folder under `base` whose path is `components` names of 250 letters deep.
QString deepFolder(const QString& base, int components) {
  // Each component is 250 copies of one letter: 'a' for the first, 'b' for the next, and so on.
  // Nine components add 9 × 251 = 2259 characters to `base`, and twenty add 5020.
  QString path = base;
  for (int i = 0; i < components; ++i) path += u'/' + QString(250, QChar(u'a' + i));
  return path;
}

TEST(AppSettings, ALongOutputFolderIsReadWholeAndNeverCutIntoAnotherFolder) {
  // Nine components can still be created. Twenty go past what the system accepts, but the value
  // read must stay whole all the same.
  const struct {
    const char* name;
    int components;
    bool creatable;
  } cases[] = {
      {"longer than 2047 characters", 9, true},
      {"longer than the system takes", 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const QString wanted = deepFolder(p.dir.filePath(QStringLiteral("long")), c.components);
    // Makes sure both cases are longer than 2047 characters, whatever the length of the temporary
    // base.
    ASSERT_GT(wanted.size(), 2047);
    p.writeIni(QStringLiteral("[OutPath]\nOutPath=%1\n").arg(wanted));
    p.start();
    EXPECT_EQ(p.form1().FileOutPutPath, wanted);
    EXPECT_EQ(widget<QLineEdit>(p.form1(), "Video_OutPut_Folder_Edit")->text(), wanted);
    // The value is usable, so start-up must not rewrite it.
    EXPECT_EQ(storedValue(p, SettingKey::OutPath), wanted);  // a usable value is no reason to write back
    EXPECT_EQ(QFileInfo(wanted).isDir(), c.creatable);
    // No folder named by the first 2047 characters, a sibling of the one asked for.
    const QString cut = wanted.left(2047);
    // `cut` is the first 2047 characters. Its parent must hold no entry with cut's last name,
    // which a read cut off at that length would have created.
    EXPECT_FALSE(QDir(QFileInfo(cut).path()).exists(QFileInfo(cut).fileName()));
    // The default folder is never made in place of the long one, even when the long one cannot be
    // created.
    EXPECT_FALSE(QFileInfo::exists(p.places.defaultOutputFolder));
  }
}

// The folder the fake dialog returns is too long for the system. The path, the edit box and the
// stored value must all stay as they were, and exactly one information box must show the expected
// text.
TEST(AppSettings, AnOutputFolderTheSystemCannotUseIsRefusedWhenChosen) {
  Program p;
  p.start();
  const QString before = p.form1().FileOutPutPath;
  const QString tooLong = deepFolder(p.dir.filePath(QStringLiteral("long")), 20);
  p.dialogs.nextFolder = tooLong;
  p.form1().bsSkinButton5Click();
  EXPECT_EQ(p.form1().FileOutPutPath, before);
  EXPECT_EQ(widget<QLineEdit>(p.form1(), "Video_OutPut_Folder_Edit")->text(), before);
  EXPECT_EQ(storedValue(p, SettingKey::OutPath), before);
  ASSERT_EQ(p.dialogs.informations.size(), 1u);
  EXPECT_TRUE(p.dialogs.informations[0].contains(QStringLiteral(u"路径超过 4095 字节")))
      << p.dialogs.informations[0].toStdString();
}

// The preferred languages of tracks: the system's language until the user
// picks others, stored under a section of their own, never beside the options.
TEST(AppSettings, PreferredTrackLanguagesStartFromTheSystemAndAreStoredApart) {
  Program p;
  p.start();
  TForm5& o = p.form5();
  // The default for both lists comes from the system locale through languageForLocale.
  const QString system = QString::fromStdString(languageForLocale(QLocale::system().name().toStdString()));
  EXPECT_EQ(o.preferredAudioLanguage->currentData().toString(), system);
  EXPECT_EQ(o.preferredSubtitleLanguage->currentData().toString(), system);
  // The audio list offers one item for each entry of languageOptions().
  EXPECT_EQ(o.preferredAudioLanguage->count(), static_cast<int>(languageOptions().size()));
  EXPECT_EQ(o.preferredAudioLanguage->itemText(1), QStringLiteral(u"英语"));
  EXPECT_FALSE(p.iniText().contains(QStringLiteral("Tracks")));  // nothing written until OK

  // Runs while the options dialog is modal. It picks languages by item data and clicks
  // bsSkinButton6, which acts as OK here. Nothing reaches the file until then.
  p.dialogs.whileModal = [&o](QDialog&) {
    o.preferredAudioLanguage->setCurrentIndex(o.preferredAudioLanguage->findData(QStringLiteral("jpn")));
    o.preferredSubtitleLanguage->setCurrentIndex(o.preferredSubtitleLanguage->findData(QStringLiteral("eng")));
    o.bsSkinButton6->click();
  };
  // Action N24 opens the options dialog that whileModal answers.
  action(p.form1(), "N24")->trigger();
  EXPECT_TRUE(
      p.iniText().contains(QStringLiteral("[Tracks]\nPreferredAudioLanguage=jpn\nPreferredSubtitleLanguage=eng\n")))
      << p.iniText().toStdString();
  // Confirming writes the count the combo shows, so the 0 stored at first start becomes "1".
  EXPECT_EQ(storedValue(p, SettingKey::ThreadCount), QStringLiteral("1"));  // the options' own keys as before
  // Dropping the windows makes the next start build new ones that read the file again.
  p.windows = {};
  p.start();
  EXPECT_EQ(p.form5().preferredAudioLanguages(), "jpn");
  EXPECT_EQ(p.form5().preferredSubtitleLanguages(), "eng");

  // By hand: a list keeps its tail behind the language shown; a word that is
  // no language is the system's; a code the list does not offer is shown as it is.
  const QString systemName =
      p.form5().preferredAudioLanguage->itemText(p.form5().preferredAudioLanguage->findData(system));
  struct Case {
    const char* stored;
    std::string audio;
    QString shown;
  };
  // "ZH;eng" reads as "chi;eng": the code's case is not kept but the ";eng" tail is, and the combo
  // shows only the first language. "klingon" falls back to the system language. "est" is not
  // offered but is kept and shown as its code.
  const Case cases[] = {
      {"ZH;eng", "chi;eng", QStringLiteral(u"中文")},
      {"klingon", system.toStdString(), systemName},
      {"est", "est", QStringLiteral("est")},
  };
  for (const Case& c : cases) {
    // Written straight into the file, bypassing the window; each restart then reads it.
    Settings(p.places).write(SettingKey::PreferredAudioLanguage, QString::fromUtf8(c.stored));
    p.windows = {};
    p.start();
    EXPECT_EQ(p.form5().preferredAudioLanguages(), c.audio) << c.stored;
    EXPECT_EQ(p.form5().preferredAudioLanguage->currentText(), c.shown) << c.stored;
    // Writing the audio languages never touches the subtitle ones.
    EXPECT_EQ(p.form5().preferredSubtitleLanguages(), "eng");
  }
  // Another language picked replaces the whole list.
  p.form5().preferredAudioLanguage->setCurrentIndex(p.form5().preferredAudioLanguage->findData(QStringLiteral("kor")));
  // OK after picking "kor" stores only "kor" in place of the previous value.
  p.form5().bsSkinButton6->click();
  EXPECT_EQ(storedValue(p, SettingKey::PreferredAudioLanguage), QStringLiteral("kor"));
}

// Section and key names match whatever their case. thread_count=7 shows "7", AFTER_DONE=1 checks
// box 2, thread_priority=2 checks box 11, and setskin=4 applies skin 4.
TEST(AppSettings, SectionsAndKeysIgnoreCaseValuesDoNot) {
  Program p;
  p.writeIni(QStringLiteral("[outPATH]\nOUTPATH=%1\n[skin]\nsetskin=4\n[OPTIONS]\nthread_count=7\n"
                            "AFTER_DONE=1\nshow_preview=0\nthread_priority=2\noverwrite_file=1\n")
                 .arg(p.dir.filePath("o")));
  p.start();
  EXPECT_EQ(p.form5().bsSkinComboBox2->currentText(), QStringLiteral("7"));
  EXPECT_TRUE(p.form5().bsSkinCheckRadioBox2->isChecked());
  EXPECT_TRUE(p.form5().bsSkinCheckRadioBox11->isChecked());
  EXPECT_EQ(p.form1().skinIndex(), 4);
  // Writing a key keeps the one entry the file has.
  p.form5().bsSkinComboBox2->setCurrentIndex(8);
  p.form5().bsSkinButton6->click();
  // The write updates the existing lower-case entry rather than adding a second one.
  EXPECT_EQ(p.iniText().count(QStringLiteral("thread_count"), Qt::CaseInsensitive), 1);
  EXPECT_EQ(storedValue(p, SettingKey::ThreadCount), QStringLiteral("9"));

  // "Picture" must match exactly: lower case is replaced.
  Settings s(p.places);
  // Unlike key names, this value is matched case-sensitively. "jpg" is rejected, resolves to Bmp,
  // and "BMP" is written back.
  s.write(SettingKey::SnapshotPicture, QStringLiteral("jpg"));
  EXPECT_EQ(preview::resolveSnapshotType(s).type, preview::SnapshotType::Bmp);
  EXPECT_EQ(s.read(SettingKey::SnapshotPicture), QStringLiteral("BMP"));
}

TEST(AppSettings, StoredSkinIsAppliedAndBadValuesKeepTheDesignSkin) {
  // 3 and 0 are applied as stored. Out-of-range, negative, non-numeric and fractional values fall
  // back to kDesignSkin.
  const std::pair<const char*, int> cases[] = {{"3", 3}, {"0", 0}, {"12", kDesignSkin}, {"-1", kDesignSkin},
                                               {"abc", kDesignSkin}, {"2.5", kDesignSkin}};
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    Program p;
    p.writeIni(QStringLiteral("[OutPath]\nOutPath=%1\n[Skin]\nSetSkin=%2\n").arg(p.dir.filePath("o"), stored));
    p.start();
    EXPECT_EQ(p.form1().skinIndex(), expected);
    // The application's style sheet is exactly the one for the skin that is in effect.
    EXPECT_EQ(qApp->styleSheet(), skinStyleSheet(expected));
    // Unlike the options, a bad skin value is left in the file unchanged.
    EXPECT_EQ(storedValue(p, SettingKey::SetSkin), QString::fromLatin1(stored));  // not rewritten
  }
}

TEST(AppSettings, SkinChoiceIsAppliedStoredAndRestored) {
  Program p;
  p.start();
  // nextSkin is what the fake skin dialog returns. skinDialogOpenedAt records the index the dialog
  // was opened with, here 0.
  p.dialogs.nextSkin = 3;
  action(p.form1(), "N23")->trigger();
  EXPECT_EQ(p.dialogs.skinDialogOpenedAt, std::vector<int>{0});
  EXPECT_EQ(p.form1().skinIndex(), 3);
  EXPECT_EQ(qApp->styleSheet(), skinStyleSheet(3));
  EXPECT_EQ(storedValue(p, SettingKey::SetSkin), QStringLiteral("3"));

  // The next start shows it again.
  p.windows = {};
  p.start();
  EXPECT_EQ(p.form1().skinIndex(), 3);

  // Cancelling keeps the skin and still writes the active index.
  p.writeIni(p.iniText().replace(QStringLiteral("SetSkin=3"), QStringLiteral("SetSkin=12")));
  p.dialogs.nextSkin.reset();
  widget<QToolButton>(p.form1(), "bsSkinButton9")->click();
  EXPECT_EQ(p.form1().skinIndex(), 3);
  EXPECT_EQ(storedValue(p, SettingKey::SetSkin), QStringLiteral("3"));
}

TEST(AppSettings, SelectSkinDialogPreviewsTheHighlightedSkin) {
  // Opened with index 2, the dialog selects it. Moving to row 6 changes both the preview's
  // style-sheet prefix and selectedIndex.
  SelectSkinDialog dialog(2);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select skin"));
  ASSERT_EQ(dialog.list()->count(), kSkinCount);
  EXPECT_EQ(dialog.list()->item(3)->text(), QStringLiteral(u"星河战甲"));
  EXPECT_EQ(dialog.selectedIndex(), 2);
  dialog.list()->setCurrentRow(6);
  EXPECT_TRUE(dialog.preview()->styleSheet().startsWith(skinStyleSheet(6)));
  EXPECT_EQ(dialog.selectedIndex(), 6);
}

TEST(AppSettings, UnwritableFileNeverStopsStartUpAndIsReportedOnce) {
  Program p;
  // The settings folder is a plain file: nothing can be written below it.
  QFile blocker(p.dir.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // option.ini would lie below a plain file, so every write fails because part of the path is not
  // a folder.
  p.places.iniPath = p.dir.filePath("blocked/option.ini");
  p.start();
  EXPECT_EQ(p.form1().FileOutPutPath, p.places.defaultOutputFolder);
  // Start-up still completes with defaults: the default folder, ten items in combo 1, one thread.
  EXPECT_EQ(widget<OfficeComboBox>(p.form1(), "bsSkinOfficeComboBox1")->count(), 10);
  EXPECT_EQ(p.form5().bsSkinComboBox2->currentText(), QStringLiteral("1"));
  const std::optional<QString> failure = p.settings->takeStartupWriteFailure();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->contains(QStringLiteral("option.ini")));
  // The start-up failure is handed over once; a second call finds nothing.
  EXPECT_FALSE(p.settings->takeStartupWriteFailure());

  // Later a refused write ends its handler in one error box; the window lives on.
  p.dialogs.nextSkin = 5;
  // The skin change is applied even though its write fails, and one error box names option.ini.
  action(p.form1(), "N23")->trigger();
  ASSERT_EQ(p.dialogs.errors.size(), 1u);
  EXPECT_TRUE(p.dialogs.errors[0].contains(QStringLiteral("option.ini")));
  // Why, in Chinese: the system's English stays out of the box.
  EXPECT_TRUE(p.dialogs.errors[0].endsWith(QStringLiteral(u"：路径中有一部分不是文件夹")))
      << p.dialogs.errors[0].toStdString();
  EXPECT_FALSE(p.dialogs.errors[0].contains(QStringLiteral("Not a directory")));
  EXPECT_EQ(p.form1().skinIndex(), 5);
  // A later OK in the options dialog fails its write again and adds a second box.
  p.form5().bsSkinButton6->click();
  EXPECT_EQ(p.dialogs.errors.size(), 2u);
}

TEST(AppSettings, EachWriteReplacesTheFileWholeAndNeverWritesThroughALink) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("option.ini"));
  const QString notes = dir.filePath(QStringLiteral("notes.ini"));
  const QByteArray notesText = "; my own notes\n[Skin]\nSetSkin=3\n";
  {
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(notesText);
  }
  ASSERT_TRUE(QFile::setPermissions(notes, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
  // option.ini is a symbolic link to notes.ini, which has mode 0600 and holds SetSkin=3.
  ASSERT_TRUE(QFile::link(notes, ini));
  SettingsPlaces places;
  places.iniPath = ini;
  Settings settings(places);
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    // lstat reports the entry itself, not what a link leads to. When lstat fails, 07777 is
    // returned, which matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777u;
  };
  // Lists every entry, hidden ones included, so a stray leftover file would show up.
  const auto names = [&] { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };

  // Read through a link, the settings stay; the first write puts a file of
  // the program's own in the link's place and leaves the file it led to as it
  // was: what is written never lands outside the settings folder. The new file
  // is as private as the one the link led to.
  EXPECT_EQ(settings.read(SettingKey::SetSkin), QStringLiteral("3"));
  // The first write replaces the link with a regular file holding both the SetSkin=3 read through
  // the link and the new ThreadCount.
  settings.write(SettingKey::ThreadCount, QStringLiteral("4"));
  EXPECT_FALSE(QFileInfo(ini).isSymLink());
  EXPECT_EQ(settings.read(SettingKey::SetSkin), QStringLiteral("3"));
  EXPECT_EQ(settings.read(SettingKey::ThreadCount), QStringLiteral("4"));
  QFile original(notes);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), notesText);
  // The new file takes mode 0600 from the file the link led to.
  EXPECT_EQ(modeOf(ini), 0600u);

  // Permissions the user gave the file stay; a new file gets those of any new
  // file, the umask taken off.
  ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0640), 0);
  settings.write(SettingKey::AfterDone, QStringLiteral("2"));
  // A mode the user set on the file survives a write.
  EXPECT_EQ(modeOf(ini), 0640u);
  ASSERT_TRUE(QFile::remove(ini));
  settings.write(SettingKey::AfterDone, QStringLiteral("1"));
  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A file created from nothing gets 0666 minus the umask.
  EXPECT_EQ(modeOf(ini), 0666u & ~mask);
  // Only the two files remain: no temporary file is left, and notes.ini is untouched.
  EXPECT_EQ(names(), (QStringList{QStringLiteral("notes.ini"), QStringLiteral("option.ini")}));
}

TEST(AppSettings, InstalledProgramsKeepSettingsWithTheUserAndFindTheirSound) {
  // Layouts on disk: a build folder, and an installation with bin and share.
  QTemporaryDir root;
  const QString build = root.filePath(QStringLiteral("build/app"));
  const QString bin = root.filePath(QStringLiteral("usr/bin"));
  const QString data = root.filePath(QStringLiteral("usr/share/vantoro"));
  const QString config = root.filePath(QStringLiteral("home/.config/Vantoro"));
  // Only the shared data folder gets a sounds folder; the build folder has none.
  for (const QString& folder : {build, bin, data + QStringLiteral("/sounds")}) ASSERT_TRUE(QDir().mkpath(folder));
  const auto touch = [](const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
  };
  ASSERT_TRUE(touch(data + QStringLiteral("/sounds/ring001.wav")));

  const struct {
    const char* name;
    QString programFolder;
    QString iniFolder, sound, dataFolder;
  } cases[] = {
      {"build folder, no sound yet", build, build, build + QStringLiteral("/sounds/ring001.wav"), {}},
      {"installed: settings with the user, the installed sound", bin, config,
       data + QStringLiteral("/sounds/ring001.wav"), data},
  };
  for (const auto& c : cases) {
    // A build folder keeps its settings and sound path beside the program, even though no sound
    // exists there, and has no data folder. A bin folder with usr/share/vantoro beside it keeps
    // settings in the user's config folder and uses the installed sound.
    EXPECT_EQ(settingsFolder(c.programFolder, config), c.iniFolder) << c.name;
    EXPECT_EQ(completionSoundFile(c.programFolder), c.sound) << c.name;
    EXPECT_EQ(installedDataFolder(c.programFolder), c.dataFolder) << c.name;
  }

  // A sound beside the program comes first, also when installed.
  ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/sounds")));
  ASSERT_TRUE(touch(bin + QStringLiteral("/sounds/ring001.wav")));
  // Once bin/sounds/ring001.wav exists, it is chosen over the one in share.
  EXPECT_EQ(completionSoundFile(bin), bin + QStringLiteral("/sounds/ring001.wav"));
  // A "bin" folder without the shared files beside it is a folder of its own.
  const QString lone = root.filePath(QStringLiteral("portable/bin"));
  ASSERT_TRUE(QDir().mkpath(lone));
  // portable/bin has no share/vantoro beside it, so its settings stay beside the program.
  EXPECT_EQ(settingsFolder(lone, config), lone);
}

TEST(AppSettings, TheLastChoiceKeepsItsOwnSectionAndAnUnusableOneIsNone) {
  Program p;
  p.start();
  // A first start writes no LastChoice section, so nothing is read back.
  EXPECT_FALSE(p.settings->readLastChoice());  // a first start keeps none
  const QString before = p.iniText();

  LastChoice choice;
  choice.presetNumber = 4003;
  choice.entries = {"1280*720", "2000 kbps", "29.97", "128 kbps", "44100", "宽屏视频16:9模式"};
  p.settings->writeLastChoice(choice);
  // Writing and then reading gives back the same preset and all six entries.
  EXPECT_EQ(p.settings->readLastChoice(), choice);
  // The other sections stay as they were; the choice is a section of its own.
  const QString after = p.iniText();
  // Trimmed, because the tail of blank lines may change when the new section is appended.
  EXPECT_TRUE(after.startsWith(before.trimmed())) << after.toStdString();
  EXPECT_TRUE(after.contains(QStringLiteral(u"[LastChoice]\nPreset=4003\nResolution=1280*720\n")));
  EXPECT_TRUE(after.contains(QStringLiteral(u"Aspect=宽屏视频16:9模式\n")));

  struct Case {
    const char* section;
    std::optional<int> preset;  // what is read back; nothing: no choice at all
  };
  // A missing, empty, non-numeric or negative Preset gives no choice at all, even when other keys
  // exist. A lower-case section and key are accepted, and any non-negative number is taken.
  const Case cases[] = {
      {"[LastChoice]\nPreset=abc\nResolution=1280*720\n", std::nullopt},
      {"[LastChoice]\nPreset=\n", std::nullopt},
      {"[LastChoice]\nPreset=Error\n", std::nullopt},
      {"[LastChoice]\nPreset=-5\n", std::nullopt},
      {"[LastChoice]\nResolution=1280*720\n", std::nullopt},
      {"[lastchoice]\npreset=202\n", 202},
      {"[LastChoice]\nPreset=99999\n", 99999},  // a number: whether it still names a preset is the window's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    // The whole file is replaced for each case, so only OutPath and this section exist.
    p.writeIni(QStringLiteral("[OutPath]\nOutPath=%1\n").arg(p.places.defaultOutputFolder) +
               QString::fromUtf8(c.section));
    const std::optional<LastChoice> read = p.settings->readLastChoice();
    ASSERT_EQ(read.has_value(), c.preset.has_value());
    if (read) {
      EXPECT_EQ(read->presetNumber, *c.preset);
      // Entries missing from the section read back as empty strings.
      EXPECT_EQ(read->entries, (std::array<std::string, kAdvancedSlotCount>{}));  // entries not kept: none
    }
  }
}

}  // namespace
}  // namespace vantoro::app::testing
