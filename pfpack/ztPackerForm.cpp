/*
 * Builds the packer window in code and links its controls to the packing pipeline. The constructor
 * creates the tabs, connects the signals and then runs FormCreate, which brings the gauge and the
 * summary in step with the controls. The choices live in the widgets themselves: Settings reads
 * them when the compile button is pressed, and the second tab only mirrors the package kind and
 * level chosen on the first. The inputs are locked before the pipeline starts and unlocked when it
 * reports Finished.
 */
#include "pfpack/ztPackerForm.h"

#include "pfpack/ztDialGauge.h"
#include "pfpack/ztFileNameEdit.h"
#include "pfpack/ztMarkPictures.h"
#include "deckcvt/window/ztFormBase.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGraphicsDropShadowEffect>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolTip>
#include <QUrl>

namespace {

const char* const Caption = "Pressfold 3.1 Build 012011";
const QColor FormColour(0xC4, 0xE8, 0xF2); // 15919556 as blue-green-red
const QString SiteRoot = QString(PFPACK_SITE_ROOT);
const QString SupportMail = QString(PFPACK_SUPPORT_MAIL);

// The named family where it is installed, else the nearest sans-serif.
QFont NamedFont(const QString& family, int pixelHeight, bool bold)
{
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    // Pixels, not points, because the controls are laid out in fixed pixel coordinates and the
    // text has to match them whatever the screen's resolution setting.
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

// Where the substitute of a named font is wider than the original, the text is made smaller
// until it fits the room its box gives it, so that positions and sizes stay as laid out.
void FitWidth(QWidget* widget, const QString& text, int room)
{
    QFont font = widget->font();
    // Goes down one pixel at a time and measures again, stopping at 8 pixels even if the text is
    // still too wide. The font needs a size in pixels, as NamedFont gives it: for one set in
    // points pixelSize() is -1 and the loop would not run.
    while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(font.pixelSize() - 1);
    widget->setFont(font);
}

QLabel* NewLabel(QWidget* parent, const QString& text, const QRect& place, const QFont& font, const QColor& colour,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // A place with a width is a fixed box, and the font shrinks to fit it. A width of 0, as in
    // QRect(48, 304, 0, 0), gives only the top left corner, and the label takes the size of its
    // text.
    if (place.width() > 0) {
        label->setGeometry(place);
        FitWidth(label, text, place.width());
    } else {
        label->move(place.topLeft());
        label->adjustSize();
    }
    return label;
}

// Raised text: the label with a light shade below and to the right.
QLabel* Raised(QLabel* label)
{
    auto* shade = new QGraphicsDropShadowEffect(label);
    shade->setOffset(2, 2);
    shade->setBlurRadius(1);
    shade->setColor(QColor(255, 255, 255, 220));
    label->setGraphicsEffect(shade);
    return label;
}

QLabel* NewPicture(QWidget* parent, const QPixmap& picture, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setPixmap(picture);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(place);
    return label;
}

} // namespace

// The tabs come first, because the connections use StatusLine and the tab widget, and FormCreate
// last, because it reads the slider and the gauge. The pipeline is a child of the window and is
// destroyed with it.
TForm1::TForm1(const TztPackPlaces& places, QWidget* parent)
    : QWidget(parent), pipeline_(new TztPackPipeline(places, this))
{
    setObjectName("Form1");
    setWindowTitle(Caption);
    // CustomizeWindowHint turns off the default title bar buttons, so only those listed stay: a
    // close button, without minimise or maximise, to go with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(764, 459);
    setFont(NamedFont("MS Sans Serif", 11, false));
    setAutoFillBackground(true);

    AdvPageControl1 = new QTabWidget(this);
    // Starts 2 pixels left of the window and ends past its right and lower edges (765 against 764,
    // 465 against 459), which keeps the outer edge of the tab widget out of sight.
    AdvPageControl1->setGeometry(-2, 0, 767, 465);
    AdvPageControl1->tabBar()->setFont(NamedFont("Arial Black", 16, true));
    AdvPageControl1->tabBar()->setStyleSheet("QTabBar::tab:selected { color: red; }");
    CreateSettingsTab();
    CreateCompileTab();
    CreateAboutTab();
    // Connected only after the tabs exist: adding the first tab to an empty QTabWidget already
    // emits currentChanged(0), at a moment when ILAngularGauge4 has not been created yet. The
    // third tab has nothing to refresh.
    connect(AdvPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0)
            AdvTabSheet1Show();
        else if (index == 1)
            AdvTabSheet2Show();
    });

    ShowMessage = [this](QMessageBox::Icon icon, const QString& text) {
        QMessageBox box(icon, Caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    connect(pipeline_, &TztPackPipeline::StatusChanged, StatusLine, &QLabel::setText);
    connect(pipeline_, &TztPackPipeline::OutputAdded, this, [this](const QString& text) {
        // One chunk may hold several lines or a progress figure redrawn with backspaces; the last
        // piece that is not empty is the newest. From "10%\b\b\b20%\r\n" it takes "20%".
        const QString line = text.section(QRegularExpression("[\r\n\b]+"), -1, -1, QString::SectionSkipEmpty);
        if (!line.trimmed().isEmpty())
            StatusLine->setText(line.trimmed());
        // The view exists only once the user has opened it. The full text is fetched again rather
        // than the chunk appended, so the view matches what ProgramOutput returns.
        if (outputView_)
            outputView_->setPlainText(pipeline_->ProgramOutput());
    });
    connect(pipeline_, &TztPackPipeline::Finished, this, &TForm1::PackingFinished);
    FormCreate();
}

void TForm1::CreateSettingsTab()
{
    auto* page = new QWidget;
    AdvPageControl1->addTab(page, "Установки");
    NewLabel(page, "НАСТРОЙКИ КОМПИЛЯТОРА", QRect(152, 0, 433, 49), NamedFont("Tahoma", 24, true), Qt::darkBlue,
             Qt::AlignCenter);
    const QFont radioFont = NamedFont("Tahoma", 19, true);
    AdvOfficeRadioButton1 = new QRadioButton("Собрать пакет PowerPoint 2003 (поддержка PowerPoint 97 - 2003 *.ppt)", page);
    AdvOfficeRadioButton1->setGeometry(8, 96, 737, 25);
    AdvOfficeRadioButton2 = new QRadioButton("Собрать пакет PowerPoint 2007 (поддержка PowerPoint 97 - 2007 *.pptx)", page);
    AdvOfficeRadioButton2->setGeometry(8, 136, 745, 25);
    for (QRadioButton* radio : {AdvOfficeRadioButton1, AdvOfficeRadioButton2}) {
        radio->setFont(radioFont);
        FitWidth(radio, radio->text(), radio->width() - 28); // room beside the round indicator
    }
    // Radio buttons with the same parent exclude each other, so the rest of the form asks only
    // AdvOfficeRadioButton1 and takes unchecked as the 2007 kind.
    AdvOfficeRadioButton1->setChecked(true);

    NewLabel(page, "УСТАНОВИТЬ СТЕПЕНЬ СЖАТИЯ", QRect(72, 200, 465, 57), NamedFont("Tahoma", 20, true),
             QColor(0, 70, 140), Qt::AlignCenter | Qt::AlignTop);
    AdvTrackBar1 = new QSlider(Qt::Horizontal, page);
    AdvTrackBar1->setGeometry(104, 240, 409, 45);
    // The position itself, 0 to 10, becomes the Level of the settings, while the gauge is given
    // ten times as much: position 4 sets it to 40.
    AdvTrackBar1->setRange(0, 10);
    AdvTrackBar1->setPageStep(1);
    AdvTrackBar1->setTickPosition(QSlider::TicksBelow);
    AdvTrackBar1->setTickInterval(1);
    AdvTrackBar1->setValue(4);
    // Connected after setValue(4), because that call emits valueChanged and the slot uses the
    // gauge, which is created further down.
    connect(AdvTrackBar1, &QSlider::valueChanged, this, &TForm1::AdvTrackBar1Change);
    // The position as a hint while dragging.
    connect(AdvTrackBar1, &QSlider::sliderMoved, this, [this](int position) {
        QToolTip::showText(QCursor::pos(), QString::number(position), AdvTrackBar1);
    });

    ILAngularGauge4 = new TztDialGauge(page);
    ILAngularGauge4->setGeometry(520, 176, 225, 190);
    ILAngularGauge4->setFont(NamedFont("Tahoma", 11, true));

    NewLabel(page, "Pressfold 3.1 — презентация в одной программе",
             QRect(56, 373, 609, 41), NamedFont("Tahoma", 15, true), QColor(90, 40, 120), Qt::AlignCenter);
}

void TForm1::CreateCompileTab()
{
    auto* page = new QWidget;
    AdvPageControl1->addTab(page, "Компиляция");
    Raised(NewLabel(page, "ТЕКУЩИЕ УСТАНОВКИ КОМПИЛЯТОРА", QRect(168, 8, 433, 25), NamedFont("Tahoma", 21, true),
                    QColor(128, 0, 128), Qt::AlignCenter));
    const QFont supportFont = NamedFont("Arial Black", 24, true);
    NewLabel(page, "ПОДДЕРЖКА PowerPoint2003 (*.ppt)", QRect(109, 64, 556, 41), supportFont, Qt::blue, Qt::AlignCenter);
    NewLabel(page, "ПОДДЕРЖКА PowerPoint2007 (*.pptx)", QRect(117, 152, 556, 41), supportFont, Qt::blue,
             Qt::AlignCenter);
    // Each kind has a ticked and an empty box in nearly the same place; AdvTabSheet2Show makes one
    // of each pair visible and hides the other.
    Image1 = NewPicture(page, TickedBoxPicture(), QRect(32, 32, 73, 105));
    Image2 = NewPicture(page, EmptyBoxPicture(), QRect(32, 32, 73, 89));
    Image4 = NewPicture(page, EmptyBoxPicture(), QRect(32, 120, 73, 89));
    Image3 = NewPicture(page, TickedBoxPicture(), QRect(32, 120, 65, 81));

    NewLabel(page, "СТЕПЕНЬ СЖАТИЯ ПРОЕКТА", QRect(233, 224, 424, 41), supportFont, Qt::blue, Qt::AlignCenter);
    auto* glass = new QFrame(page);
    glass->setObjectName("ILGlassPanel1");
    glass->setGeometry(8, 216, 145, 49);
    glass->setStyleSheet("QFrame#ILGlassPanel1 { border: 2px solid #405070; border-radius: 6px;"
                         " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #5a6a80, stop:0.5 #202838,"
                         " stop:1 #101820); }");
    ILSegmentGauge5 = new QLCDNumber(4, glass); // a sign and three digits: -100 to 100
    ILSegmentGauge5->setGeometry(0, 0, 145, 49);
    ILSegmentGauge5->setSegmentStyle(QLCDNumber::Filled);
    ILSegmentGauge5->setStyleSheet("QLCDNumber { color: #40ff60; background: transparent; border: none; }");
    Raised(NewLabel(page, "%", QRect(152, 220, 73, 41), NamedFont("Tahoma", 30, true), QColor(128, 0, 128),
                    Qt::AlignCenter));

    const QFont captionFont = NamedFont("Tahoma", 17, true);
    const QFont editFont = NamedFont("Tahoma", 13, true);
    Raised(NewLabel(page, "ИСХОДНЫЙ ФАЙЛ", QRect(48, 304, 0, 0), captionFont, QColor(128, 0, 128)));
    AdvFileNameEdit1 = new TztFileNameEdit(QString(), page);
    AdvFileNameEdit1->setGeometry(22, 337, 339, 24);
    Raised(NewLabel(page, "РЕЗУЛЬТИРУЮЩИЙ ФАЙЛ *.exe", QRect(408, 304, 0, 0), captionFont, QColor(128, 0, 128)));
    Edit1 = new QLineEdit(page);
    Edit1->setGeometry(393, 336, 241, 24);
    // A change here is copied to Edit1 with an ending added; Settings reads only Edit1 for the
    // output.
    AdvFileNameEdit2 = new TztFileNameEdit("exe (*.exe)", page);
    AdvFileNameEdit2->setGeometry(632, 335, 105, 24);
    for (QWidget* edit : {static_cast<QWidget*>(AdvFileNameEdit1), static_cast<QWidget*>(Edit1),
                          static_cast<QWidget*>(AdvFileNameEdit2)})
        edit->setFont(editFont);
    const QString defaultOutput = QDir::homePath() + "/presentation.exe";
    Edit1->setText(defaultOutput);
    AdvFileNameEdit2->SetText(defaultOutput);
    // Connected once both fields hold the default, so that filling them in here does not run the
    // slot and rewrite Edit1.
    connect(AdvFileNameEdit2, &TztFileNameEdit::TextChanged, this, &TForm1::AdvFileNameEdit2Change);

    AdvGlowButton3 = new QPushButton("КОМПИЛИРОВАТЬ", page);
    AdvGlowButton3->setGeometry(280, 384, 153, 33);
    AdvGlowButton3->setFont(NamedFont("Tahoma", 14, true));
    AdvGlowButton3->setStyleSheet("QPushButton { color: white; border: 1px solid #204080; border-radius: 5px;"
                                  " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #6fa8ff, stop:1 #1d4fa8); }"
                                  " QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                  " stop:0 #9cc4ff, stop:1 #2a63c8); }"
                                  " QPushButton:disabled { color: #d0d0d0; background: #8090a8; }");
    connect(AdvGlowButton3, &QPushButton::clicked, this, &TForm1::AdvGlowButton3Click);

    // What runs now and how the last packing ended, beside the compile button.
    StatusLine = new QLabel(page);
    StatusLine->setGeometry(8, 380, 266, 44);
    StatusLine->setWordWrap(true);
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setFont(NamedFont("Tahoma", 11, false));
    OutputButton = new QPushButton("Вывод программ...", page);
    OutputButton->setGeometry(448, 388, 130, 25);
    OutputButton->setFont(NamedFont("Tahoma", 11, false));
    connect(OutputButton, &QPushButton::clicked, this, &TForm1::ShowProgramOutput);
}

void TForm1::CreateAboutTab()
{
    auto* page = new QWidget;
    AdvPageControl1->addTab(page, "О программе");
    auto* panel = new QFrame(page);
    panel->setObjectName("AdvSmoothPanel4");
    panel->setGeometry(1, 1, 752, 419);
    panel->setStyleSheet("QFrame#AdvSmoothPanel4 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff,"
                         " stop:1 #d8eef6); border-radius: 8px; }");
    auto* text = NewLabel(panel,
                          "Pressfold превращает презентации PowerPoint (*.ppt и *.pptx) в самораспаковывающиеся "
                          "программы. Для презентаций *.pptx нужен конвертер форматов, он поставляется вместе с "
                          "программой. Собранной программе не нужны ни этот конвертер, ни другие библиотеки: она "
                          "распаковывает презентацию и показывает её установленной программой просмотра.",
                          QRect(40, 40, 0, 0), NamedFont("Tahoma", 15, true), QColor(128, 0, 128),
                          Qt::AlignCenter);
    // The text was placed with width 0 so that NewLabel would not shrink it to fit on one line.
    // With word wrap on, the box set here lets it run over several lines.
    text->setWordWrap(true);
    text->setGeometry(40, 40, 672, 140);
    auto* Edit2 = new QLineEdit("           Pressfold 3.1 Build 012011", panel);
    Edit2->setGeometry(224, 200, 305, 23);
    Edit2->setReadOnly(true);
    QString maker = "Slidewright";
    if (!SupportMail.isEmpty())
        maker += ", " + SupportMail;
    NewLabel(panel, maker, QRect(248, 232, 0, 0), NamedFont("Tahoma", 13, true), Qt::darkBlue);
    QFont linkFont = NamedFont("Tahoma", 13, true);
    linkFont.setUnderline(true);
    Label7 = NewLabel(panel, SiteRoot, QRect(304, 280, 0, 0), linkFont, Qt::blue);
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->setVisible(!SiteRoot.isEmpty()); // no web site configured: no link
    // QLabel has no signal for a plain click, so the form watches the label's events in
    // eventFilter.
    Label7->installEventFilter(this);
}

void TForm1::FormCreate()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FormColour);
    setPalette(palette);
    for (int i = 0; i < AdvPageControl1->count(); ++i)
        AdvPageControl1->widget(i)->setAutoFillBackground(true);
    // The gauge goes first: AdvTabSheet2Show takes its number from the gauge, not from the slider.
    ILAngularGauge4->SetValue(AdvTrackBar1->value() * 10.0);
    AdvTabSheet2Show();
}

void TForm1::AdvTabSheet1Show()
{
    ILAngularGauge4->SetValue(AdvTrackBar1->value() * 10.0);
}

void TForm1::AdvTrackBar1Change()
{
    ILAngularGauge4->SetValue(AdvTrackBar1->value() * 10.0);
}

// Puts the summary in step with the first tab: for the 2003 kind Image1 and Image4 show, a tick
// beside 2003 and an empty box beside 2007, otherwise Image2 and Image3. It runs when the second
// tab is opened and once from FormCreate, not on a change of the radio buttons.
void TForm1::AdvTabSheet2Show()
{
    const bool kind2003 = AdvOfficeRadioButton1->isChecked();
    Image1->setVisible(kind2003);
    Image2->setVisible(!kind2003);
    Image4->setVisible(kind2003);
    Image3->setVisible(!kind2003);
    ILSegmentGauge5->display(ILAngularGauge4->Value());
}

void TForm1::AdvFileNameEdit2Change(const QString& text)
{
    Edit1->setText(text + ".exe");
}

// Reads the widgets at the moment of the call and checks nothing, so empty paths pass through as
// they are. Level is the slider position, such as 4, not the 40 of the gauge; the paths become
// UTF-8.
TztPackSettings TForm1::Settings() const
{
    TztPackSettings settings;
    settings.Kind = AdvOfficeRadioButton1->isChecked() ? TztPackageKind::Ppt2003 : TztPackageKind::Ppt2007;
    settings.Source = AdvFileNameEdit1->Text().toStdString();
    settings.Output = Edit1->text().toStdString();
    settings.Level = AdvTrackBar1->value();
    return settings;
}

void TForm1::AdvGlowButton3Click()
{
    if (pipeline_->Running())
        return;
    // Locked before Start, not after it: if Start reported Finished straight away, PackingFinished
    // would already have unlocked the inputs, and locking them afterwards would leave the form
    // unusable.
    SetInputsEnabled(false);
    if (outputView_)
        outputView_->clear();
    pipeline_->Start(Settings());
}

void TForm1::PackingFinished(bool built, const QString& message)
{
    // Unlocks first, since the default message box holds this method until it is closed. The
    // status line keeps the message after the box is gone.
    SetInputsEnabled(true);
    StatusLine->setText(message);
    ShowMessage(built ? QMessageBox::Information : QMessageBox::Warning, message);
}

void TForm1::SetInputsEnabled(bool enabled)
{
    // OutputButton is not in the list, so the program output can be opened while a packing runs.
    for (QWidget* input : std::initializer_list<QWidget*>{AdvOfficeRadioButton1, AdvOfficeRadioButton2, AdvTrackBar1,
                                                          AdvFileNameEdit1, Edit1, AdvFileNameEdit2, AdvGlowButton3})
        input->setEnabled(enabled);
}

void TForm1::ShowProgramOutput()
{
    // Made on first use and then kept. As a child of the form it is deleted with it, while
    // Qt::Window makes it a window of its own; closing it only hides it, so outputView_ stays
    // valid and later calls show the same view.
    if (!outputView_) {
        outputView_ = new QPlainTextEdit(this);
        outputView_->setWindowFlags(Qt::Window);
        outputView_->setWindowTitle("Вывод конвертера и архиватора");
        outputView_->setReadOnly(true);
        outputView_->setFont(QFont("monospace"));
        outputView_->resize(640, 360);
    }
    outputView_->setPlainText(pipeline_->ProgramOutput());
    outputView_->show();
    outputView_->raise();
}

void TForm1::Label7Click()
{
    if (!SiteRoot.isEmpty())
        QDesktopServices::openUrl(QUrl(SiteRoot));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label7 && event->type() == QEvent::MouseButtonRelease)
        Label7Click();
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    CloseOtherWindows(*this);
    pipeline_->Cancel(); // closing ends a running converter or archiver
    event->accept();
}

// close() passes through closeEvent, so for TForm1 a signal also cancels a running packing.
std::unique_ptr<TztStopSignals> CloseOnStopSignals(QWidget& Window)
{
    // Closing ends within seconds: a further signal has nothing to hurry.
    return std::make_unique<TztStopSignals>([&Window](int) { Window.close(); }, [](int) {});
}
