/*
 * Checks, mostly from tables, the values behind the settings: raw texts of enums, provider groups,
 * mail templates, hex colours, theme presets, and the model, base URL and colours derived from
 * stored settings. The plain tests call functions without a Prefs; those on the SettingsTest
 * fixture set values through a Prefs and read back what it or ThemeBridge makes of them.
 * Color::hexString turns many results into text for comparison, so a fault in it shows up in the
 * theme tests as well.
 */
#include "settings/prefs.h"
#include "support/settings_fixture.h"
#include "ui/theme/color.h"
#include "ui/theme/color_theme.h"
#include "ui/theme/theme.h"
#include "ui/theme/theme_bridge.h"

#include <QSignalSpy>

using namespace quirn;
using quirn::test::SettingsTest;

namespace {

// Walks allCases<E>() and raws side by side, so raws has to name every case in the same order. A
// different count ends this helper before raws[i] could run past its end, but the calling test
// goes on with its next enum.
template <typename E> void expectRawRoundTrip(const QStringList &raws) {
  const QList<E> cases = SettingsValues::allCases<E>();
  ASSERT_EQ(cases.size(), raws.size());
  for (int i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(SettingsValues::toRaw(cases[i]), raws[i]);
    EXPECT_EQ(SettingsValues::fromRaw<E>(raws[i]), cases[i]);
    // Raw values are exact and case-sensitive.
    QString changed = raws[i];
    // Only the first letter is flipped: "archive" becomes "Archive", which must not be read as the
    // same case.
    changed[0] = changed[0].isUpper() ? changed[0].toLower() : changed[0].toUpper();
    EXPECT_FALSE(SettingsValues::fromRaw<E>(changed).has_value()) << changed.toStdString();
  }
  EXPECT_FALSE(SettingsValues::fromRaw<E>("").has_value());
  // Raw texts are not trimmed, unlike the hex colours, where surrounding white space is accepted.
  EXPECT_FALSE(SettingsValues::fromRaw<E>(raws[0] + " ").has_value());
}

// "none" cannot be confused with a real colour, whose text starts with '#'.
QString hexOf(const std::optional<QColor> &c) { return c ? Color::hexString(*c) : QStringLiteral("none"); }

} // namespace

TEST(SettingsEnums, RawValuesAreTheCaseNamesInOrder) {
  expectRawRoundTrip<MailLayout>({"panels", "wide", "today"});
  expectRawRoundTrip<AIProvider>(
      {"apple", "claudePlan", "chatgptPlan", "openai", "anthropic", "gemini", "ollama", "lmstudio"});
  expectRawRoundTrip<SwipeAction>({"archive", "trash", "read", "star", "snooze", "none"});
  expectRawRoundTrip<AppearanceMode>({"system", "light", "dark"});
  expectRawRoundTrip<Density>({"compact", "standard", "roomy"});
  expectRawRoundTrip<ShortcutPreset>({"gmail", "superhuman", "appleMail"});
}

// In this table each provider is in exactly one of the three groups, so a provider that turns up
// in a second group, or in none, fails one of the checks.
TEST(SettingsEnums, ProviderGroups) {
  const struct {
    AIProvider p;
    bool apiKey, plan, local;
  } cases[] = {
      {AIProvider::apple, false, false, true},     {AIProvider::claudePlan, false, true, false},
      {AIProvider::chatgptPlan, false, true, false}, {AIProvider::openai, true, false, false},
      {AIProvider::anthropic, true, false, false}, {AIProvider::gemini, true, false, false},
      {AIProvider::ollama, false, false, true},    {AIProvider::lmstudio, false, false, true},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(needsAPIKey(c.p), c.apiKey) << SettingsValues::toRaw(c.p).toStdString();
    EXPECT_EQ(isPlan(c.p), c.plan) << SettingsValues::toRaw(c.p).toStdString();
    EXPECT_EQ(isLocal(c.p), c.local) << SettingsValues::toRaw(c.p).toStdString();
  }
}

TEST(MailTemplates, BuiltInListAndJson) {
  const QList<MailTemplate> a = MailTemplate::builtInList(), b = MailTemplate::builtInList();
  ASSERT_EQ(a.size(), 1);
  EXPECT_NE(a[0].id, b[0].id) << "a new id every time the list is made";
  EXPECT_EQ(a[0].body,
            QString::fromUtf8("Hi {first_name},\n\nThanks for getting in touch \xE2\x80\x94 I'll get back to you "
                              "shortly.\n\nBest,\n{my_name}"));
  // 96 bytes for 94 characters, because the dash takes three bytes in UTF-8.
  EXPECT_EQ(a[0].body.toUtf8().size(), 96);

  const MailTemplate t{QUuid::createUuid(), "N", "S", "B\n\"q\""};
  // The body holds a line break and quotes, so the round trip also covers text that JSON has to
  // escape.
  EXPECT_EQ(MailTemplate::fromJson(t.toJson()), t);
  QJsonObject missing = t.toJson();
  missing.remove("subject");
  EXPECT_FALSE(MailTemplate::fromJson(missing).has_value());
  QJsonObject badID = t.toJson();
  badID["id"] = "not-a-uuid";
  EXPECT_FALSE(MailTemplate::fromJson(badID).has_value());
  QJsonObject numberName = t.toJson();
  // QJsonValue::toString() would quietly give an empty text for the number 3, so the refusal
  // expected here needs a check of the value's type.
  numberName["name"] = 3;
  EXPECT_FALSE(MailTemplate::fromJson(numberName).has_value());
}

// The rows fix this rule: white space around the text and one leading '#' are dropped, then
// exactly six characters must remain and read as a number. A plus sign counts as one of the six,
// so "+ABCDE" is the value 0xABCDE and gives #0ABCDE, while a minus sign is refused. "##2B6EF2"
// fails because seven characters remain.
TEST(Colors, ParseHex) {
  const struct {
    const char *text;
    const char *hex; // "none" when it does not parse
  } cases[] = {
      {"#2B6EF2", "#2B6EF2"},
      {"2b6ef2", "#2B6EF2"},
      {" \t#2B6EF2\n", "#2B6EF2"},
      {"#2B6EF", "none"},
      {"#2B6EF2FF", "none"},
      {"##2B6EF2", "none"},
      {"#2B6EG2", "none"},
      {"", "none"},
      {"#", "none"},
      {"+ABCDE", "#0ABCDE"},
      {"#+ABCDE", "#0ABCDE"},
      {"-ABCDE", "none"},
      {"+", "none"},
      {"#000000", "#000000"},
      {"#ffffff", "#FFFFFF"},
      {"2B 6EF", "none"},
  };
  for (const auto &c : cases) EXPECT_EQ(hexOf(Color::fromHex(c.text)), c.hex) << c.text;
  // Looks at the channels directly, since a swap of red and blue made both in parsing and in
  // formatting would cancel out in the table above.
  const QColor c = *Color::fromHex("#0ABCDE");
  EXPECT_EQ(c.red(), 0x0A);
  EXPECT_EQ(c.green(), 0xBC);
  EXPECT_EQ(c.blue(), 0xDE);
  EXPECT_EQ(c.alpha(), 255);
}

TEST(Colors, FormatHex) {
  const struct {
    QColor color;
    const char *hex;
  } cases[] = {
      {QColor::fromRgbF(1, 0, 0), "#FF0000"},
      {QColor::fromRgbF(0.5f, 0.5f, 0.5f), "#7F7F7F"},
      {QColor::fromRgbF(0, 0, 1, 0.2f), "#0000FF"},     // alpha dropped
      {QColor(), "#7F7F7F"},                             // not convertible: mid grey
      {QColor::fromHsv(0, 255, 255), "#FF0000"},         // converted to RGB
      {QColor::fromRgbF(0.999f, 0.001f, 0), "#FE0000"},  // truncated, not rounded
      {QColor(QColor::fromRgbF(1.5f, -0.5f, 0.25f)), "#FF003F"},
  };
  for (const auto &c : cases) EXPECT_EQ(Color::hexString(c.color), c.hex) << c.hex;
  // Every two-digit value formats back to itself.
  for (int v = 0; v < 256; ++v) {
    // Cutting instead of rounding could lose one when a product falls just below a whole number,
    // hence all 256 values. For v = 200 the text is #C83764.
    const QString hex = QString::asprintf("#%02X%02X%02X", v, 255 - v, v / 2);
    EXPECT_EQ(Color::hexString(*Color::fromHex(hex)), hex);
  }
}

TEST(Colors, DynamicPicksByAppearanceWithFallbacks) {
  const DynamicColor d = Color::dynamic("#E3EEFF", "#101826");
  EXPECT_EQ(Color::hexString(d.resolve(false)), "#E3EEFF");
  EXPECT_EQ(Color::hexString(d.resolve(true)), "#101826");
  // Each side falls back on its own: a light colour that does not parse becomes white, a dark one
  // black.
  const DynamicColor bad = Color::dynamic("nope", "#12");
  EXPECT_EQ(Color::hexString(bad.resolve(false)), "#FFFFFF");
  EXPECT_EQ(Color::hexString(bad.resolve(true)), "#000000");
}

TEST(ColorThemes, PresetsAndLookup) {
  QStringList ids;
  for (const ColorTheme &t : ColorTheme::presets()) ids << t.id;
  EXPECT_EQ(ids, (QStringList{"system", "sky", "mint", "lavender", "sand", "rose", "graphite", "midnight"}));
  for (const ColorTheme &t : ColorTheme::presets()) {
    EXPECT_TRUE(Color::fromHex(t.unread)) << t.id.toStdString();
    EXPECT_TRUE(Color::fromHex(t.accent)) << t.id.toStdString();
    // "system" alone has no rail or canvas of its own; EffectiveThemeColours expects the Theme's
    // window and under-page backgrounds for it.
    EXPECT_EQ(t.rail.has_value(), t.id != "system");
    EXPECT_EQ(t.canvas.has_value(), t.id != "system");
  }
  const ColorTheme lavender = ColorTheme::preset("lavender");
  EXPECT_EQ(lavender.name, "Lavender");
  EXPECT_EQ(lavender.canvas->first, "#FAF8FF");
  EXPECT_EQ(lavender.accent, "#7B4DF2");
  // The lookup is exact, so another case or a trailing space is as unknown as "ocean", and each of
  // them gets the complete "system" preset rather than an error.
  for (const char *unknown : {"Sky", "", "ocean", "sky "}) {
    const ColorTheme t = ColorTheme::preset(unknown);
    EXPECT_EQ(t.id, "system") << unknown;
    EXPECT_EQ(t.name, "System");
    EXPECT_FALSE(t.rail.has_value());
    EXPECT_EQ(t.unread, "#FF7A1A");
    EXPECT_EQ(t.accent, "#2B6EF2");
  }
}

TEST_F(SettingsTest, EffectiveModelAndBaseURL) {
  // A model that is empty or only white space counts as not set and gives the provider's default,
  // which is itself empty for apple and the two plans. Other text comes back as stored, so " gpt-x
  // " keeps its spaces.
  const struct {
    AIProvider provider;
    const char *model;
    const char *expected;
  } models[] = {
      {AIProvider::apple, "", ""},
      {AIProvider::claudePlan, "", ""},
      {AIProvider::chatgptPlan, "", ""},
      {AIProvider::openai, "", "gpt-4.1-mini"},
      {AIProvider::anthropic, "", "claude-haiku-4-5"},
      {AIProvider::gemini, "   ", "gemini-2.5-flash"},
      {AIProvider::gemini, "\n\t", "gemini-2.5-flash"},
      {AIProvider::ollama, "", "llama3.2"},
      {AIProvider::lmstudio, "", "local-model"},
      {AIProvider::openai, " gpt-x ", " gpt-x "},
  };
  Prefs prefs;
  for (const auto &c : models) {
    prefs.setAiProvider(c.provider);
    prefs.setAiModel(c.model);
    EXPECT_EQ(prefs.effectiveModel(), c.expected) << SettingsValues::toRaw(c.provider).toStdString();
  }
  prefs.setAiModel("");
  prefs.setAiProvider(AIProvider::openai);
  EXPECT_EQ(prefs.effectiveBaseURL(), "");
  prefs.setAiProvider(AIProvider::ollama);
  EXPECT_EQ(prefs.effectiveBaseURL(), "http://127.0.0.1:11434");
  prefs.setAiProvider(AIProvider::lmstudio);
  EXPECT_EQ(prefs.effectiveBaseURL(), "http://127.0.0.1:1234");
  // The base URL follows the same rule as the model: two spaces leave the provider's default in
  // place, while the address set next keeps its trailing space.
  prefs.setAiBaseURL("  ");
  EXPECT_EQ(prefs.effectiveBaseURL(), "http://127.0.0.1:1234");
  prefs.setAiBaseURL("http://127.0.0.1:9000 ");
  EXPECT_EQ(prefs.effectiveBaseURL(), "http://127.0.0.1:9000 ");
}

TEST_F(SettingsTest, EffectiveThemeColours) {
  const DynamicColor window = Theme::windowBackground(), underPage = Theme::underPageBackground();
  const struct {
    const char *theme;
    // No value means no custom colour, but a text that is present counts as set even when empty.
    // That is why the "sand" row, with "" for the rail, expects underPage and not sand's own rail.
    std::optional<QString> customCanvas, customRail, customUnread;
    DynamicColor canvas, rail;
    const char *unread;
  } cases[] = {
      {"system", {}, {}, {}, window, underPage, "#FF7A1A"},
      {"sky", {}, {}, {}, Color::dynamic("#F7FAFF", "#151D2B"), Color::dynamic("#E3EEFF", "#101826"), "#FF7A1A"},
      {"no-such-theme", {}, {}, {}, window, underPage, "#FF7A1A"},
      {"lavender", QString("#010203"), {}, {}, DynamicColor(*Color::fromHex("#010203")),
       Color::dynamic("#ECE6FF", "#17142A"), "#FF5C8A"},
      // A custom colour that does not parse falls to the system colour, not the theme's.
      {"sand", QString("oops"), QString(""), QString("#12345"), window, underPage, "#FF7219"},
      {"midnight", {}, QString("#0A0B0C"), QString("#00FF00"), Color::dynamic("#151A2C", "#11152A"),
       DynamicColor(*Color::fromHex("#0A0B0C")), "#00FF00"},
  };
  Prefs prefs;
  for (const auto &c : cases) {
    prefs.setColorTheme(c.theme);
    // One Prefs serves all rows, so the setters also run for rows without custom colours, to clear
    // what the row before left.
    prefs.setCustomCanvasHex(c.customCanvas);
    prefs.setCustomRailHex(c.customRail);
    prefs.setCustomUnreadHex(c.customUnread);
    EXPECT_EQ(ThemeBridge::canvasColor(prefs), c.canvas) << c.theme;
    EXPECT_EQ(ThemeBridge::railColor(prefs), c.rail) << c.theme;
    EXPECT_EQ(Color::hexString(ThemeBridge::unreadColor(prefs)), c.unread) << c.theme;
  }
  // This is the #FF7219 of the "sand" row: 0.45 * 255 = 114.75 is cut to 72 and 0.1 * 255 = 25.5
  // to 19. It is close to the #FF7A1A of the "system" preset but a different colour.
  EXPECT_EQ(Theme::unreadFallback(), QColor::fromRgbF(1.0f, 0.45f, 0.1f));
}

TEST_F(SettingsTest, ApplyingAThemeClearsCustomColoursAndRewritesKeys) {
  Prefs prefs;
  ThemeBridge::applyTheme(prefs, ColorTheme::preset("mint"));
  prefs.setCustomRailHex(QString("#111111"));
  prefs.setCustomCanvasHex(QString("#222222"));
  prefs.setCustomUnreadHex(QString("#333333"));
  prefs.setAccentHex("#444444");
  // Created after the first applyTheme, so its count covers only the two calls below.
  QSignalSpy theme(&prefs, &Prefs::colorThemeChanged);

  // The theme already current: the custom colours still go and both keys are rewritten.
  QSettings("Quirn", "Quirn").remove("colorTheme");
  // The key was removed through a separate QSettings while prefs still holds "mint", so finding it
  // again afterwards proves a write that did not depend on the value changing.
  ThemeBridge::applyTheme(prefs, ColorTheme::preset("mint"));
  EXPECT_EQ(theme.count(), 0);
  EXPECT_EQ(readRaw("colorTheme").toString(), "mint");
  EXPECT_EQ(prefs.accentHex(), "#16A06B");
  EXPECT_FALSE(prefs.customRailHex() || prefs.customCanvasHex() || prefs.customUnreadHex());
  for (const char *key : {"customRailHex", "customCanvasHex", "customUnreadHex"}) EXPECT_FALSE(hasRaw(key)) << key;

  ThemeBridge::applyTheme(prefs, ColorTheme::preset("rose"));
  EXPECT_EQ(theme.count(), 1);
  // A new Prefs has to get the accent from the stored settings, which shows that it was saved and
  // not just kept in the first object.
  EXPECT_EQ(Prefs().accentHex(), "#E8448C");
}
