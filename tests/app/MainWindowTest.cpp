// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The main window as built from its description, and start-up: the command line, the
// activation handler that lists it, and the real Qt widgets that show the controls.

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <ostream>

#include "AppTestSupport.h"
#include "ExtCtrls.h"
#include "FormLoader.h"
#include "Menus.h"

// Names a parameter row in gtest's messages.
static void PrintTo(const TComponentDescription& row, std::ostream* out) { *out << row.Name; }

namespace {

using apptest::TAppTest;

enum class TCheck { None, Clear, Checked };

// A description row's property value, "" when the row sets none.
std::string Property(const TComponentDescription& row, const std::string& name) {
  for (const auto& [key, value] : row.Properties) {
    if (key == name) return value;
  }
  return "";
}

// The rows of the window's controls: those that place a component of their own.
std::vector<TComponentDescription> ControlRows() {
  std::vector<TComponentDescription> rows;
  for (const TComponentDescription& row : Form1Description()) {
    if (row.HasBounds && !row.Name.empty()) rows.push_back(row);
  }
  return rows;
}

std::string KindOf(TComponent* component) {
  if (dynamic_cast<TImage*>(component)) return "TImage";
  if (dynamic_cast<TLabel*>(component)) return "TLabel";
  if (dynamic_cast<TListBox*>(component)) return "TListBox";
  if (dynamic_cast<TGroupBox*>(component)) return "TGroupBox";
  if (dynamic_cast<TCheckBox*>(component)) return "TCheckBox";
  if (dynamic_cast<TRadioButton*>(component)) return "TRadioButton";
  if (dynamic_cast<TEdit*>(component)) return "TEdit";
  if (dynamic_cast<TBitBtn*>(component)) return "TBitBtn";
  return "other";
}

TCheck CheckOf(TComponent* component) {
  if (auto* box = dynamic_cast<TButtonControl*>(component)) return box->Checked() ? TCheck::Checked : TCheck::Clear;
  return TCheck::None;
}

// What a row says of the check mark: only check boxes and radio buttons have one.
TCheck CheckOf(const TComponentDescription& row) {
  if (row.Kind != "TCheckBox" && row.Kind != "TRadioButton") return TCheck::None;
  return Property(row, "Checked") == "true" ? TCheck::Checked : TCheck::Clear;
}

class ControlTableTest : public TAppTest, public ::testing::WithParamInterface<TComponentDescription> {};

// Each control stands in the window as its row of the description says.
TEST_P(ControlTableTest, ControlMatchesItsRow) {
  const TComponentDescription& row = GetParam();
  StartApp();
  auto* control = dynamic_cast<TControl*>(Form1->FindComponent(row.Name));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(KindOf(control), row.Kind);
  const std::string parent = control->Parent() == Form1 ? "" : control->Parent()->Name();
  EXPECT_EQ(parent, row.Parent);
  EXPECT_EQ(control->Left(), row.Left);
  EXPECT_EQ(control->Top(), row.Top);
  EXPECT_EQ(control->Width(), row.Width);
  EXPECT_EQ(control->Height(), row.Height);
  EXPECT_EQ(control->Text(), row.HasText ? row.Text : "");
  EXPECT_EQ(control->TabOrder(), row.TabOrder);
  EXPECT_EQ(control->Enabled(), Property(row, "Enabled") != "false");
  EXPECT_EQ(control->Visible(), Property(row, "Visible") != "false");
  EXPECT_EQ(CheckOf(control), CheckOf(row));
  EXPECT_EQ(control->Hint(), Property(row, "Hint"));
  EXPECT_EQ(control->ShowHint(), Property(row, "ShowHint") == "true");
  EXPECT_EQ(control->ShowHint(), control->Hint() != "") << "a hint is shown where there is one";
  EXPECT_EQ(control->Font().Bold, Property(row, "Font.Style") == "bold");
  EXPECT_EQ(control->Font().Name, "MS Sans Serif");
  EXPECT_EQ(control->Font().Size, 8);
}

// The widget that shows a control sits in its parent's widget at the table's place.
// Labels and check boxes may be wider than designed, since the desktop's face and
// indicator can be wider: they keep their corner and height.
TEST_P(ControlTableTest, QtWidgetSitsWhereTheRowSays) {
  const TComponentDescription& row = GetParam();
  StartApp();
  ShowAndActivate();
  auto* control = dynamic_cast<TControl*>(Form1->FindComponent(row.Name));
  ASSERT_NE(control, nullptr);
  QWidget* widget = PeerWidget(control);
  if (row.Kind == "TImage") {
    EXPECT_EQ(widget, nullptr) << "the image control is never shown";
    return;
  }
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->parentWidget(), PeerWidget(control->Parent()));
  const QRect geometry = widget->geometry();
  EXPECT_EQ(geometry.x(), row.Left);
  EXPECT_EQ(geometry.y(), row.Top);
  EXPECT_EQ(geometry.height(), row.Height);
  if (row.Kind == "TLabel" || row.Kind == "TCheckBox" || row.Kind == "TRadioButton") {
    EXPECT_GE(geometry.width(), row.Width);
    EXPECT_LE(geometry.right(), widget->parentWidget()->width()) << "stays inside its parent";
  } else {
    EXPECT_EQ(geometry.width(), row.Width);
  }
  EXPECT_EQ(widget->isVisible(), Property(row, "Visible") != "false");
  EXPECT_EQ(widget->toolTip().toStdString(), Property(row, "Hint"));
  // Activation has loaded the settings by now: the widget shows the control's state.
  EXPECT_EQ(widget->isEnabled(), control->Enabled());
  if (CheckOf(row) != TCheck::None) {
    EXPECT_EQ(static_cast<QAbstractButton*>(widget)->isChecked(), CheckOf(control) == TCheck::Checked);
  }
  QString shown;
  if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
  if (auto* box = qobject_cast<QGroupBox*>(widget)) shown = box->title();
  EXPECT_EQ(shown.toStdString(), control->Text());
}

INSTANTIATE_TEST_SUITE_P(Form1, ControlTableTest, ::testing::ValuesIn(ControlRows()),
                         [](const auto& info) { return info.param.Name; });

class MainWindowTest : public TAppTest {};

TEST_F(MainWindowTest, WindowHasItsCaptionFixedClientSizeAndControlOrder) {
  StartApp();
  EXPECT_EQ(Form1->Text(), "Quorvel Free - V2.2 - By Tandrel.");
  EXPECT_EQ(Form1->ClientWidth(), 504);
  EXPECT_EQ(Form1->ClientHeight(), 384);
  EXPECT_EQ(Form1->Color(), clBtnFace);
  EXPECT_EQ(Application->MainForm(), Form1);
  ShowAndActivate();
  QWidget* window = FormWidget();
  EXPECT_EQ(window->windowTitle().toStdString(), "Quorvel Free - V2.2 - By Tandrel.");
  EXPECT_EQ(window->size(), QSize(504, 384));
  EXPECT_EQ(window->minimumSize(), QSize(504, 384)) << "the frame cannot resize it";
  EXPECT_EQ(window->maximumSize(), QSize(504, 384));

  std::vector<std::string> order;
  for (int i = 0; i < Form1->ControlCount(); ++i) order.push_back(Form1->Controls(i)->Name());
  EXPECT_EQ(order, (std::vector<std::string>{"Label1", "Image1", "Label3", "ListBox1", "GroupBox1", "GroupBox2",
                                             "CheckBox4", "BitBtn1", "BitBtn2", "ListBox2", "Edit5", "CheckBox5"}));
}

TEST_F(MainWindowTest, StatusLineIsReadOnlyAndNoTabStop) {
  StartApp();
  EXPECT_TRUE(Form1->Edit5->ReadOnly());
  EXPECT_FALSE(Form1->Edit5->TabStop());
  EXPECT_EQ(Form1->Edit5->Color(), cl3DLight);
  EXPECT_TRUE(StatusWidget()->isReadOnly());
  EXPECT_EQ(StatusWidget()->focusPolicy(), Qt::ClickFocus);
  EXPECT_TRUE(Form1->RadioButton1->TabStop());
}

TEST_F(MainWindowTest, ListHasItsContextMenuAndNeitherButtonIsDefault) {
  StartApp();
  ASSERT_NE(Form1->PopupMenu1, nullptr);
  EXPECT_EQ(Form1->ListBox1->PopupMenu(), Form1->PopupMenu1);
  ASSERT_EQ(Form1->PopupMenu1->Count(), 1);
  EXPECT_EQ(Form1->PopupMenu1->Items(0), Form1->Delete1);
  EXPECT_EQ(Form1->Delete1->Caption(), "Remove from List");
  EXPECT_EQ(Form1->ListBox1->ItemHeight(), 13);
  for (TControl* button : {static_cast<TControl*>(Form1->BitBtn1), static_cast<TControl*>(Form1->BitBtn2)}) {
    auto* push = static_cast<QPushButton*>(PeerWidget(button));
    EXPECT_FALSE(push->isDefault());
    EXPECT_FALSE(push->autoDefault());
  }
}

// Keyboard focus goes round the controls in tab order, group boxes taking their
// children's turn; disabled and hidden ones are passed over by Qt itself.
TEST_F(MainWindowTest, FocusChainFollowsTheTabOrder) {
  StartApp();
  ShowAndActivate();
  std::vector<TControl*> expected = {Form1->ListBox1,     Form1->CheckBox2,    Form1->Edit1,        Form1->CheckBox3,
                                     Form1->Edit2,        Form1->RadioButton1, Form1->RadioButton2, Form1->RadioButton3,
                                     Form1->RadioButton4, Form1->Edit3,        Form1->Edit4,        Form1->CheckBox4,
                                     Form1->CheckBox5,    Form1->BitBtn1,      Form1->BitBtn2};
  std::vector<QWidget*> ours;
  for (TControl* control : expected) ours.push_back(PeerWidget(control));
  std::vector<QWidget*> chain;
  QWidget* widget = ours.front();
  for (size_t step = 0; step < 200 && chain.size() < ours.size(); ++step) {
    if (std::find(ours.begin(), ours.end(), widget) != ours.end()) chain.push_back(widget);
    widget = widget->nextInFocusChain();
  }
  EXPECT_EQ(chain, ours);
  EXPECT_EQ(QApplication::focusWidget(), PeerWidget(Form1->ListBox1)) << "focus rests on the first in tab order";
}

struct TCommandLineCase {
  const char* Name;
  std::vector<std::string> Arguments;
};

std::ostream& operator<<(std::ostream& out, const TCommandLineCase& item) { return out << item.Name; }

class CommandLineTest : public TAppTest, public ::testing::WithParamInterface<TCommandLineCase> {};

// Every argument after the program's name is one entry, unchanged and untested, in
// argument order; Qt takes none of them.
TEST_P(CommandLineTest, ActivationListsEveryArgument) {
  std::vector<std::string> arguments = GetParam().Arguments;
  for (std::string& argument : arguments) {
    if (argument == "<folder>") argument = Work.Path();
  }
  StartApp(arguments);
  EXPECT_EQ(Application->ParamCount(), static_cast<int>(arguments.size()));
  EXPECT_EQ(QCoreApplication::arguments(), QStringList{"quorvel"});
  EXPECT_TRUE(Entries().empty()) << "nothing is listed before the window is activated";
  ShowAndActivate();
  EXPECT_EQ(Entries(), arguments);
  EXPECT_EQ(Form1->Edit5->Text(), std::to_string(arguments.size()) + " image(s) ready.");
  EXPECT_EQ(StatusWidget()->text().toStdString(), Form1->Edit5->Text());
  auto* list = static_cast<QListWidget*>(PeerWidget(Form1->ListBox1));
  ASSERT_EQ(list->count(), static_cast<int>(arguments.size()));
  for (size_t i = 0; i < arguments.size(); ++i) EXPECT_EQ(list->item(static_cast<int>(i))->text().toStdString(), arguments[i]);
  EXPECT_EQ(list->currentRow(), -1) << "nothing selects an entry by itself";
  EXPECT_EQ(Form1->ListBox1->HorizontalExtent(), 600);
  EXPECT_TRUE(Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Start, CommandLineTest,
    ::testing::Values(TCommandLineCase{"NoArguments", {}},
                      TCommandLineCase{"FolderAndMissingPath", {"a.jpg", "<folder>", "/no/such/file.jpg"}},
                      TCommandLineCase{"DuplicateListedTwice", {"same.jpg", "other.txt", "same.jpg"}},
                      TCommandLineCase{"QtOptionsAreEntries", {"-style", "fusion", "-platform", "xcb", "--reverse"}},
                      TCommandLineCase{"BlanksAndNonAscii", {"  spaced name .JPG", "caf\xc3\xa9.jpg", ""}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The handler runs once per start: a further activation event, and the return from
// an error box, list nothing again and reload nothing.
TEST_F(MainWindowTest, ActivationRunsOnceAfterAnErrorBoxAndAnotherActivation) {
  StartApp({"one.jpg", "two.jpg"});
  int activations = 0;
  const TNotifyEvent original = Form1->OnActivate;
  Form1->OnActivate = [&](TObject* sender) {
    ++activations;
    original(sender);
  };
  ShowAndActivate();
  ASSERT_EQ(activations, 1);

  // The real error box, closed as a user would: the window becomes active again.
  SetApplicationErrorHandler([this](const std::string& message) {
    Errors.push_back(ShownErrorText(message));
    QTimer::singleShot(50, [] {
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    Application->ShowException(message);
  });
  Form1->CheckBox4->SetChecked(true);
  Form1->RadioButton4->SetChecked(true);
  UserClick(Form1->BitBtn1);  // custom size with empty texts: an error
  ASSERT_EQ(Errors, std::vector<std::string>{"'' is not a valid integer value."});
  FormWidget()->activateWindow();
  ProcessEvents();

  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(FormWidget(), &activate);
  ProcessEvents();

  EXPECT_EQ(activations, 1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"one.jpg", "two.jpg"}));
  EXPECT_EQ(Form1->Edit5->Text(), "2 image(s) ready.");
}

// The window's close button asks the application to end; the window stays until the
// message loop has ended.
TEST_F(MainWindowTest, ClosingTheWindowEndsTheApplication) {
  StartApp();
  ShowAndActivate();
  EXPECT_FALSE(Application->Terminated());
  FormWidget()->close();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_NE(PeerWidget(Form1), nullptr);
}

TEST_F(MainWindowTest, ExitButtonEndsTheApplicationWithoutSaving) {
  StartApp();
  ShowAndActivate();
  UserClick(Form1->BitBtn2);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(apptest::Exists(SettingsPath()));
}

// "[Help]" opens a page of ours that exists, given as a local file address.
TEST_F(MainWindowTest, HelpPageAddressNamesTheShippedPage) {
  StartApp();
  const QUrl url(QString::fromStdString(HelpPageUrl()));
  EXPECT_TRUE(url.isLocalFile());
  EXPECT_TRUE(url.path().endsWith("/quorvel.html"));
  EXPECT_TRUE(apptest::Exists(url.toLocalFile().toStdString()));
}

}  // namespace
