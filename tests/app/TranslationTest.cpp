// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window in the user's language: its texts, accessible names and status texts come
// from the catalogues under each shipped language, while under the C locale every text
// stays the English source, byte for byte. The tests choose the language with
// LANGUAGE over the C.UTF-8 locale, which every system has (gettext heeds LANGUAGE
// whenever the messages locale is not plain "C").

#include <QAccessible>
#include <QAccessibleInterface>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QUrl>

#include <algorithm>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "BatchRules.h"
#include "Menus.h"
#include "SysUtils.h"
#include "Translations.h"

namespace {

using apptest::TAppTest;
using apptest::TScopedLanguage;

std::string AccessibleText(TControl* control, QAccessible::Text which) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(PeerWidget(control));
  return accessible ? accessible->text(which).toStdString() : "(none)";
}

struct TLanguageRow {
  const char* Language;
  const char* Title;
  const char* ListLabel;     // Label1
  const char* ListName;      // ListBox1's accessible name
  const char* ListHint;      // ListBox1's accessible description
  const char* DateCheckBox;  // CheckBox2
  const char* ResizeCheckBox;
  const char* GoButton;
  const char* StatusName;
  const char* MenuItem;
  const char* CountOfNone;  // the status line of an empty list
};

std::ostream& operator<<(std::ostream& out, const TLanguageRow& row) { return out << row.Language; }

const TLanguageRow LanguageTable[] = {
    {"de", "Quorvel Free - V2.2 - von Tandrel.", "Bilderliste:", "Bilderliste", "JPG-Dateien hierher ziehen",
     "Datum einfügen - Datumsformat:", "Bildgröße ändern", "LOS!", "Status", "Aus Liste entfernen", "0 Bilder bereit."},
    {"fr", "Quorvel Free - V2.2 - par Tandrel.", "Liste d'images\u00a0:", "Liste d'images",
     "Faites glisser des fichiers JPG ici", "Ajouter la date - Format\u00a0:", "Redimensionner", "LANCER\u00a0!", "État",
     "Retirer de la liste", "0 image prête."},
    {"es", "Quorvel Free - V2.2 - por Tandrel.", "Lista de imágenes:", "Lista de imágenes",
     "Arrastre aquí los archivos JPG", "Añadir la fecha - Formato:", "Cambiar tamaño", "¡INICIAR!", "Estado",
     "Quitar de la lista", "0 imágenes listas."},
    {"it", "Quorvel Free - V2.2 - di Tandrel.", "Elenco immagini:", "Elenco immagini", "Trascinare qui i file JPG",
     "Aggiungi la data - Formato:", "Ridimensiona", "AVVIA!", "Stato", "Rimuovi dall'elenco", "0 immagini pronte."},
    {"pt_BR", "Quorvel Free - V2.2 - por Tandrel.", "Lista de imagens:", "Lista de imagens",
     "Arraste os arquivos JPG para cá", "Adicionar a data - Formato:", "Redimensionar", "INICIAR!", "Status",
     "Remover da lista", "0 imagem pronta."},
    {"ru", "Quorvel Free - V2.2 - автор: Tandrel.", "Список изображений:", "Список изображений",
     "Перетащите сюда файлы JPG", "Добавить дату - формат:", "Изменить размер", "ПУСК!", "Состояние",
     "Удалить из списка", "0 изображений готово."},
    {"zh_CN", "Quorvel Free - V2.2 - 作者：Tandrel", "图片列表：", "图片列表", "将 JPG 文件拖到此处", "添加日期 - 日期格式：",
     "调整图片大小", "开始！", "状态", "从列表中移除", "0 张图片已就绪。"},
    {"ja", "Quorvel Free - V2.2 - 作者: Tandrel", "画像リスト：", "画像リスト", "ここに JPG ファイルをドラッグします",
     "日付を追加 - 形式：", "画像のサイズを変更", "実行！", "状態", "リストから削除", "0 枚の画像の準備ができました。"},
    {"ko", "Quorvel Free - V2.2 - 만든이: Tandrel", "이미지 목록:", "이미지 목록", "JPG 파일을 여기로 끌어 놓으십시오",
     "날짜 추가 - 형식:", "크기 조정", "시작!", "상태", "목록에서 제거", "이미지 0개 준비됨."},
    {"uk", "Quorvel Free - V2.2 - автор: Tandrel.", "Список зображень:", "Список зображень",
     "Перетягніть сюди файли JPG", "Додати дату - формат:", "Змінити розмір", "ПУСК!", "Стан", "Вилучити зі списку",
     "0 зображень готово."},
    {"pl", "Quorvel Free - V2.2 - autor: Tandrel.", "Lista obrazów:", "Lista obrazów", "Przeciągnij tutaj pliki JPG",
     "Dodaj datę - format daty:", "Zmień rozmiar obrazów", "START!", "Stan", "Usuń z listy", "0 obrazów gotowych."},
    {"cs", "Quorvel Free - V2.2 - autor: Tandrel.", "Seznam obrázků:", "Seznam obrázků", "Přetáhněte sem soubory JPG",
     "Přidat datum - formát data:", "Změnit velikost obrázků", "SPUSTIT!", "Stav", "Odebrat ze seznamu",
     "0 obrázků připraveno."},
    {"nl", "Quorvel Free - V2.2 - door Tandrel.", "Afbeeldingenlijst:", "Afbeeldingenlijst",
     "Sleep JPG-bestanden hierheen", "Datum toevoegen - Datumnotatie:", "Formaat wijzigen", "START!", "Status",
     "Uit lijst verwijderen", "0 afbeeldingen gereed."},
    {"tr", "Quorvel Free - V2.2 - Tandrel tarafından.", "Resim listesi:", "Resim listesi",
     "JPG dosyalarını buraya sürükleyin", "Tarih ekle - Tarih biçimi:", "Resimleri boyutlandır", "BAŞLA!", "Durum",
     "Listeden kaldır", "0 resim hazır."},
    {"ar", "Quorvel Free - V2.2 - من تطوير Tandrel", "قائمة الصور:", "قائمة الصور", "اسحب ملفات JPG إلى هنا",
     "إضافة التاريخ - تنسيق التاريخ:", "تغيير حجم الصور", "ابدأ!", "الحالة", "إزالة من القائمة", "لا توجد صور جاهزة."},
    {"he", "Quorvel Free - V2.2 - מאת Tandrel", "רשימת תמונות:", "רשימת תמונות", "גררו לכאן קובצי JPG",
     "הוספת תאריך - תבנית תאריך:", "שינוי גודל תמונות", "קדימה!", "מצב", "הסרה מהרשימה", "0 תמונות מוכנות."},
};

class WindowLanguageTest : public TAppTest, public ::testing::WithParamInterface<TLanguageRow> {};

TEST_P(WindowLanguageTest, ShowsAndNamesItsControlsInTheLanguage) {
  const TLanguageRow& row = GetParam();
  const TScopedLanguage language("C.UTF-8", row.Language);
  StartApp();
  // What the user types is never translated: the description's date pattern.
  EXPECT_EQ(Form1->Edit1->Text(), "MM/DD/YY");
  ShowAndActivate();
  EXPECT_EQ(AccessibleText(Form1, QAccessible::Name), row.Title);
  EXPECT_EQ(AccessibleText(Form1->Label1, QAccessible::Name), row.ListLabel);
  EXPECT_EQ(AccessibleText(Form1->ListBox1, QAccessible::Name), row.ListName);
  EXPECT_EQ(AccessibleText(Form1->ListBox1, QAccessible::Description), row.ListHint);
  EXPECT_EQ(ButtonWidget(Form1->CheckBox2)->text().toStdString(), row.DateCheckBox);
  EXPECT_EQ(AccessibleText(Form1->CheckBox2, QAccessible::Name), row.DateCheckBox);
  EXPECT_EQ(ButtonWidget(Form1->CheckBox4)->text().toStdString(), row.ResizeCheckBox);
  EXPECT_EQ(ButtonWidget(Form1->BitBtn1)->text().toStdString(), row.GoButton);
  EXPECT_EQ(AccessibleText(Form1->Edit5, QAccessible::Name), row.StatusName);
  EXPECT_EQ(Form1->Delete1->Caption(), row.MenuItem);
  EXPECT_EQ(StatusWidget()->text().toStdString(), row.CountOfNone);
}

INSTANTIATE_TEST_SUITE_P(Form1, WindowLanguageTest, ::testing::ValuesIn(LanguageTable),
                         [](const auto& info) { return std::string(info.param.Language); });

// The window as laid out in one language: the controls whose text is cut (and by how
// much), and the pairs of neighbouring controls that overlap.
struct TShownLayout {
  std::vector<std::string> Cut;
  std::set<std::pair<std::string, std::string>> Overlaps;
};

// How far the control's text runs past the room it has, in pixels; none when it shows
// whole. A captioned control lies inside its parent; a check box or radio button is as
// wide as its size hint (indicator and text); a button's text stays within the style's
// margins; a group box's title inside the frame.
int TextOverrun(QWidget* widget) {
  const bool captioned = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget) ||
                         qobject_cast<QLabel*>(widget);
  if (!captioned) return 0;
  int overrun = 0;
  if (const QWidget* parent = widget->parentWidget()) {
    overrun = std::max({0, -widget->x(), widget->geometry().right() - parent->rect().right()});
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    overrun = std::max(overrun, button->fontMetrics().horizontalAdvance(button->text()) + 2 * margin - button->width());
  } else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget)) {
    overrun = std::max(overrun, widget->sizeHint().width() - widget->width());
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    overrun = std::max({overrun, -title.left(), title.right() - box->rect().right()});
  }
  return overrun;
}

void Survey(TWinControl* parent, TShownLayout& layout) {
  std::vector<TControl*> shown;
  for (int i = 0; i < parent->ControlCount(); ++i) {
    TControl* control = parent->Controls(i);
    if (!control->Visible() || !PeerWidget(control)) continue;
    shown.push_back(control);
    if (const int overrun = TextOverrun(PeerWidget(control)); overrun > 0) {
      layout.Cut.push_back(control->Name() + " by " + std::to_string(overrun) + " px");
    }
    if (auto* inner = dynamic_cast<TWinControl*>(control)) Survey(inner, layout);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) {
      if (PeerWidget(shown[i])->geometry().intersects(PeerWidget(shown[j])->geometry())) {
        layout.Overlaps.emplace(shown[i]->Name(), shown[j]->Name());
      }
    }
  }
}

class WindowLayoutTest : public TAppTest, public ::testing::WithParamInterface<TLanguageRow> {
protected:
  TShownLayout ShowIn(const char* locale, const char* language, const std::optional<std::string>& scale) {
    const TScopedLanguage speaking(locale, language);
    const TScopedEnv scaled("QT_SCALE_FACTOR", scale);
    StartApp();
    ShowAndActivate();
    TShownLayout layout;
    Survey(Form1, layout);
    StopApp();
    return layout;
  }
};

// Every text of the window shows whole in the language, on a screen at 100 % and at
// 200 %, and no control grows over a neighbour it stays clear of in English.
TEST_P(WindowLayoutTest, EveryTextShowsWholeAtBothScales) {
  for (const std::optional<std::string>& scale : {std::optional<std::string>(), std::optional<std::string>("2")}) {
    const TShownLayout english = ShowIn("C", "", scale);
    const TShownLayout shown = ShowIn("C.UTF-8", GetParam().Language, scale);
    const std::string at = scale ? "at 200 %" : "at 100 %";
    EXPECT_TRUE(english.Cut.empty()) << at;
    EXPECT_EQ(shown.Cut, std::vector<std::string>()) << at;
    for (const auto& pair : shown.Overlaps) {
      EXPECT_TRUE(english.Overlaps.contains(pair)) << pair.first << " overlaps " << pair.second << " " << at;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Form1, WindowLayoutTest, ::testing::ValuesIn(LanguageTable),
                         [](const auto& info) { return std::string(info.param.Language); });

class WindowTranslationTest : public TAppTest {};

// LANGUAGE asks for German, but the C locale keeps the source texts, geometry included.
TEST_F(WindowTranslationTest, CLocaleKeepsTheEnglishTexts) {
  const TScopedLanguage language("C", "de");
  StartApp();
  ShowAndActivate();
  EXPECT_EQ(AccessibleText(Form1, QAccessible::Name), "Quorvel Free - V2.2 - By Tandrel.");
  EXPECT_EQ(ButtonWidget(Form1->CheckBox2)->text().toStdString(), "Add a Date Caption - Date Format:");
  EXPECT_EQ(AccessibleText(Form1->ListBox1, QAccessible::Description), "Drag JPG files here");
  EXPECT_EQ(Form1->Delete1->Caption(), "Remove from List");
  EXPECT_EQ(StatusWidget()->text().toStdString(), "0 image(s) ready.");
  EXPECT_EQ(Form1->CheckBox2->Width(), 193);
  EXPECT_EQ(Form1->Edit1->Left(), 208);
}

// A run's status texts, with the numbers where the language puts them.
TEST_F(WindowTranslationTest, RunStatusTextsComeTranslated) {
  const TScopedLanguage language("C.UTF-8", "ja");
  CopyWritable(apptest::CorpusPicture, Work / "a.jpg");
  CopyWritable(apptest::CorpusPicture, Work / "b.jpg");
  StartApp({Work / "a.jpg", Work / "b.jpg"});
  ShowAndActivate();
  EXPECT_EQ(StatusWidget()->text().toStdString(), "2 枚の画像の準備ができました。");
  UserClick(Form1->BitBtn1);
  EXPECT_TRUE(Errors.empty());
  ASSERT_GE(StatusTexts.size(), 3u);
  EXPECT_EQ(StatusTexts[StatusTexts.size() - 3], "画像を処理中 (2 枚中 1 枚目)");
  EXPECT_EQ(StatusTexts[StatusTexts.size() - 2], "画像を処理中 (2 枚中 2 枚目)");
  EXPECT_EQ(StatusTexts.back(), "完了しました。");
}

// The error box shows the lower layer's message in the language, the value as typed.
TEST_F(WindowTranslationTest, ErrorMessageComesTranslated) {
  const TScopedLanguage language("C.UTF-8", "de");
  StartApp();
  ShowAndActivate();
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton4->SetChecked(true);
  Form1->Edit3->SetText("abc");
  Form1->Edit4->SetText("480");
  UserClick(Form1->BitBtn1);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(Errors[0], "'abc' ist kein gültiger Ganzzahlwert.");
}

struct TLanguageCountRow {
  const char* Language;
  int Count;
  const char* Text;
};

// The count text takes the plural form of its number under each language's rule.
// Russian and Ukrainian have three (21 and 101 take the one form, the teens and 111
// the many form); Polish and Czech have three each, chosen by other rules than
// Russian's: Polish takes the few-form for 22 but not for 12 or 21, Czech only for 2 to
// 4; zero takes the many-form. Korean has one, Dutch two with the plural for none.
// Arabic has six, chosen by the number and its last two digits (zero, one and two have
// words of their own); Hebrew has two.
TEST(CountTextTest, TakesThePluralFormOfEachLanguage) {
  const TLanguageCountRow rows[] = {
      {"ru", 1, "1 изображение готово."},   {"ru", 3, "3 изображения готовы."},   {"ru", 5, "5 изображений готово."},
      {"ru", 21, "21 изображение готово."}, {"ru", 12, "12 изображений готово."},
      {"uk", 1, "1 зображення готове."},    {"uk", 2, "2 зображення готові."},    {"uk", 5, "5 зображень готово."},
      {"uk", 11, "11 зображень готово."},   {"uk", 14, "14 зображень готово."},   {"uk", 21, "21 зображення готове."},
      {"uk", 22, "22 зображення готові."},  {"uk", 101, "101 зображення готове."}, {"uk", 111, "111 зображень готово."},
      {"ko", 1, "이미지 1개 준비됨."},      {"ko", 2, "이미지 2개 준비됨."},      {"ko", 11, "이미지 11개 준비됨."},
      {"nl", 0, "0 afbeeldingen gereed."},  {"nl", 1, "1 afbeelding gereed."},   {"nl", 2, "2 afbeeldingen gereed."},
      {"pl", 1, "1 obraz gotowy."},        {"pl", 3, "3 obrazy gotowe."},        {"pl", 5, "5 obrazów gotowych."},
      {"pl", 12, "12 obrazów gotowych."},  {"pl", 21, "21 obrazów gotowych."},   {"pl", 22, "22 obrazy gotowe."},
      {"pl", 0, "0 obrazów gotowych."},    {"cs", 1, "1 obrázek připraven."},    {"cs", 4, "4 obrázky připraveny."},
      {"cs", 5, "5 obrázků připraveno."},  {"cs", 22, "22 obrázků připraveno."}, {"cs", 0, "0 obrázků připraveno."},
      {"ar", 0, "لا توجد صور جاهزة."}, {"ar", 1, "صورة واحدة جاهزة."}, {"ar", 2, "صورتان جاهزتان."},
      {"ar", 3, "3 صور جاهزة."},       {"ar", 10, "10 صور جاهزة."},    {"ar", 11, "11 صورة جاهزة."},
      {"ar", 99, "99 صورة جاهزة."},    {"ar", 100, "100 صورة جاهزة."}, {"ar", 102, "102 صورة جاهزة."},
      {"ar", 103, "103 صور جاهزة."},   {"ar", 111, "111 صورة جاهزة."}, {"he", 1, "תמונה אחת מוכנה."},
      {"he", 2, "2 תמונות מוכנות."},   {"he", 0, "0 תמונות מוכנות."},
  };
  for (const TLanguageCountRow& row : rows) {
    const TScopedLanguage language("C.UTF-8", row.Language);
    EXPECT_EQ(CountText(row.Count), row.Text) << row.Language << " " << row.Count;
  }
}

}  // namespace

namespace {

std::string ReadPage(const std::string& url) {
  const QString path = QUrl(QString::fromStdString(url)).toLocalFile();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The pages write a no-break space as an entity; the window holds the character.
  return file.readAll().toStdString();
}

std::string WithEntities(std::string text) {
  for (size_t at = text.find("\u00a0"); at != std::string::npos; at = text.find("\u00a0", at)) {
    text.replace(at, 2, "&nbsp;");
  }
  return text;
}

class HelpPageLanguageTest : public ::testing::TestWithParam<TLanguageRow> {};

// The help link opens the page of the catalogue's language: a page written from that
// catalogue, which names the GO! button as the window does.
TEST_P(HelpPageLanguageTest, HelpOpensThePageOfTheLanguage) {
  const TLanguageRow& row = GetParam();
  const TScopedLanguage language("C.UTF-8", row.Language);
  const std::string url = HelpPageUrl();
  EXPECT_TRUE(url.ends_with("/" + std::string(row.Language) + "/quorvel.html")) << url;
  const std::string page = ReadPage(url);
  std::string tag = std::string("<html lang=\"") + row.Language + "\"";
  std::replace(tag.begin(), tag.end(), '_', '-');
  EXPECT_NE(page.find(tag), std::string::npos) << url;
  EXPECT_NE(page.find("<b>" + WithEntities(row.GoButton) + "</b>"), std::string::npos) << url;
}

INSTANTIATE_TEST_SUITE_P(Form1, HelpPageLanguageTest, ::testing::ValuesIn(LanguageTable),
                         [](const auto& info) { return std::string(info.param.Language); });

struct TFallbackRow {
  const char* Locale;
  const char* Language;
};

// The C locale, and a language without a catalogue, open the English page.
TEST(HelpPageFallbackTest, EnglishPageWithoutACatalogue) {
  for (const TFallbackRow& row : {TFallbackRow{"C", "de"}, TFallbackRow{"C.UTF-8", "sv"}}) {
    const TScopedLanguage language(row.Locale, row.Language);
    const std::string url = HelpPageUrl();
    EXPECT_TRUE(url.ends_with("/quorvel/quorvel.html")) << row.Locale << " " << row.Language << ": " << url;
    EXPECT_NE(ReadPage(url).find("<html lang=\"en\">"), std::string::npos) << url;
  }
}

}  // namespace
