// parameters.xml: first creation, reading rules, completion, removal of empty folder keys,
// unreadable files, concurrent saves and the version bookkeeping.

#include "support/params_fixture.h"

#include "core/version.h"
#include "params/parameter_store.h"

#include <array>
#include <fmt/format.h>
#include <pugixml.hpp>
#include <thread>

namespace paramstest {
namespace {

// The value attribute of the first element with that key; nothing when there is none.
std::optional<std::string> lf_storedValue(const fs::path& path, const std::string& key)
{
    // Loads the file again on every call, so it shows what is on disk. select_node returns the
    // first element in document order, so for a duplicated key it returns the first one.
    pugi::xml_document document;
    if (!document.load_file(path.c_str()))
        return std::nullopt;
    const pugi::xml_node node = document.select_node(gf_parameterQuery(key).c_str()).node();
    if (!node)
        return std::nullopt;
    return std::string(node.attribute("value").value());
}

// Returns the setting names in file order. An unreadable file gives an empty vector, so size and
// order checks fail instead of throwing.
std::vector<std::string> lf_storedKeys(const fs::path& path)
{
    pugi::xml_document document;
    std::vector<std::string> keys;
    if (!document.load_file(path.c_str()))
        return keys;
    for (const pugi::xml_node node : document.child("parameters").children("parameter"))
        keys.emplace_back(node.attribute("name").value());
    return keys;
}

// An XPath expression's value over the stored file as text ("46" for a count), read afresh.
std::string lf_xpath(const fs::path& file, const std::string& expression)
{
    // On a load failure it returns "unreadable" plus the path, so a failed comparison shows which
    // file was missing. evaluate_string turns a numeric result such as count() into text.
    pugi::xml_document document;
    if (!document.load_file(file.c_str()))
        return "unreadable " + file.string();
    return pugi::xpath_query(expression.c_str()).evaluate_string(document);
}

using StoreTest = ParamsTest;

TEST_F(StoreTest, FirstLoadCreatesTheFileWithEveryDefault)
{
    // Checks the starting state: no file exists yet, and the expected path lies under the
    // fixture's config folder.
    ASSERT_FALSE(fs::exists(parametersFile()));
    EXPECT_EQ(parametersFile(), folder.path() / "config" / "Orvanta_P3D" / "parameters.xml");
    gf_loadParameters();

    // 46 stored settings, lists A to F without the twenty folder keys.
    EXPECT_EQ(lf_xpath(parametersFile(), "count(/parameters/parameter)"), "46");
    EXPECT_EQ(lf_xpath(parametersFile(), "string(/parameters/parameter[@name='PORT_NUMBER']/@value)"), "10747");
    EXPECT_EQ(lf_xpath(parametersFile(), "string(/parameters/parameter[@name='PROGRAM_VERSION']/@value)"),
              gf_versionText(g_programVersion));
    // The first stored setting is RANDOM and the last is BLOCK_CALLSIGN, and no empty folder key
    // is written on first creation.
    EXPECT_EQ(lf_xpath(parametersFile(), "string(/parameters/parameter[1]/@name)"), "RANDOM");
    EXPECT_EQ(lf_xpath(parametersFile(), "string(/parameters/parameter[last()]/@name)"), "BLOCK_CALLSIGN");
    EXPECT_EQ(lf_xpath(parametersFile(), "count(/parameters/parameter[starts-with(@name,'lfolder')])"), "0");

    // Walks the bools, check boxes, ints and int boxes from gf_persistedParameters in that order
    // against the stored names. The shared index i shows the file keeps this list order, and
    // keys.at fails the test if the file holds fewer names.
    const std::vector<std::string> keys = lf_storedKeys(parametersFile());
    const ParameterLists lists = gf_persistedParameters();
    std::size_t i = 0;
    for (const auto* p : lists.bools)
        EXPECT_EQ(keys.at(i++), p->name);
    for (const auto* p : lists.checkBoxes) {
        EXPECT_EQ(keys.at(i), p->name);
        // Check-box defaults are written as "true" or "false".
        EXPECT_EQ(lf_storedValue(parametersFile(), keys.at(i++)), p->defaultValue ? "true" : "false");
    }
    for (const auto* p : lists.ints) {
        EXPECT_EQ(keys.at(i), p->name);
        // Int defaults are written as fmt prints the number.
        EXPECT_EQ(lf_storedValue(parametersFile(), keys.at(i++)), fmt::format("{}", p->defaultValue));
    }
    for (const auto* p : lists.intBoxes)
        EXPECT_EQ(keys.at(i++), p->name);

    const std::string log = logText();
    EXPECT_NE(log.find(g_parametersFile + " not found, default values taken:"), std::string::npos);
    EXPECT_NE(log.find("\n\n********************************** parameters **********************************\n"),
              std::string::npos);
    EXPECT_NE(log.find("\n" + std::string(80, '*') + "\n\n"), std::string::npos);
    // The default range of 40 nm gives 40 × 1852 = 74080 m.
    EXPECT_DOUBLE_EQ(g_trafficRangeNm.load(), 40.0);
    EXPECT_EQ(g_trafficRangeM.load(), 74080);
}

TEST_F(StoreTest, ReadingRulesForBoolsIntegersAndTexts)
{
    // The file mixes accepted and rejected spellings for bools, out-of-range and non-numeric
    // integers, missing value attributes, and a key held twice.
    writeParameters(R"(<parameter name="RANDOM" value="Yes"/>
<parameter name="AEROWINX" value="yes"/>
<parameter name="AFG_AUTOMATIC" value="1"/>
<parameter name="COLLISION_USER_AIR" value="T"/>
<parameter name="COLLISION_USER_GND" value="no"/>
<parameter name="COLLISION_LIVE_PARKED_GND" value="true"/>
<parameter name="SUPPRESS_STUB" value=""/>
<parameter name="LOG" value=" true"/>
<parameter name="ALWAYS_ON_TOP"/>
<parameter name="SCAN_LIVERIES" value="0"/>
<parameter name="LATERAL_RANGE" value="500"/>
<parameter name="MATCHING_DEPTH" value="abc"/>
<parameter name="MAX_LIVE" value="-7"/>
<parameter name="AIRPORT_RANGE"/>
<parameter name="P3D_VERSION" value="4"/>
<parameter name="MAIN_WINDOW_X" value="-123"/>
<parameter name="PORT_NUMBER" value="49003"/>
<parameter name="SIM_INSTALL_PATH"/>
<parameter name="BLOCK_CALLSIGN" value="DLH4"/>
<parameter name="DESTINATION" value="EDDF"/>
<parameter name="DESTINATION" value="EGLL"/>
)");
    gf_loadParameters();

    // "Yes", "yes", "1", "T" and "true" all read as true.
    EXPECT_TRUE(RANDOM.value);
    EXPECT_TRUE(AEROWINX.value);
    EXPECT_TRUE(AFG_AUTOMATIC.value);
    EXPECT_TRUE(COLLISION_USER_AIR.value);
    // "no", an empty value, " true" with its leading space, a missing attribute and "0" all read
    // as false, so the bool text is not trimmed.
    EXPECT_FALSE(COLLISION_USER_GND.value);
    EXPECT_TRUE(COLLISION_LIVE_PARKED_GND.value);
    EXPECT_FALSE(SUPPRESS_STUB.value);
    EXPECT_FALSE(LOG.value);
    EXPECT_FALSE(ALWAYS_ON_TOP.value);
    EXPECT_FALSE(SCAN_LIVERIES.value);

    // 500 is limited to 100, and the derived ranges follow: 100 nm and 100 × 1852 = 185200 m.
    EXPECT_EQ(LATERAL_RANGE.value.load(), 100);
    EXPECT_DOUBLE_EQ(g_trafficRangeNm.load(), 100.0);
    EXPECT_EQ(g_trafficRangeM.load(), 185200);
    EXPECT_EQ(MATCHING_DEPTH.value.load(), 1); // "abc" converts to 0, below the range
    // -7 is raised to -1, 4 is raised to 5, and -123 is kept, so each integer has its own range.
    EXPECT_EQ(MAX_LIVE.value.load(), -1);
    EXPECT_EQ(AIRPORT_RANGE.value.load(), 8); // no value converts to 0, below the range
    EXPECT_EQ(P3D_VERSION.value.load(), 5);
    EXPECT_EQ(MAIN_WINDOW_X.value.load(), -123);
    // Text settings are taken as written, and a missing value reads as an empty string.
    EXPECT_EQ(PORT_NUMBER.getValue(), "49003");
    EXPECT_EQ(SIM_INSTALL_PATH.getValue(), "");
    EXPECT_EQ(BLOCK_CALLSIGN.getValue(), "DLH4");
    EXPECT_EQ(DESTINATION.getValue(), "EDDF"); // the first of two counts

    // A value limited while reading is not written back.
    EXPECT_EQ(lf_storedValue(parametersFile(), "LATERAL_RANGE"), "500");
    // Like LATERAL_RANGE, the stored "4" stays on disk; only the log shows the limited value, as
    // "LATERAL_RANGE=100".
    EXPECT_EQ(lf_storedValue(parametersFile(), "P3D_VERSION"), "4");
    EXPECT_NE(logText().find("LATERAL_RANGE=100\n"), std::string::npos);

    // Saving a key held twice changes the first element.
    DESTINATION.value = "LFPG";
    gf_saveStringParameter(DESTINATION);
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(parametersFile().c_str()));
    // Both DESTINATION elements survive the save: the first holds the new value and the second
    // still holds "EGLL", so a save does not remove duplicates.
    const pugi::xpath_node_set both = document.select_nodes(gf_parameterQuery("DESTINATION").c_str());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_STREQ(both[0].node().attribute("value").value(), "LFPG");
    EXPECT_STREQ(both[1].node().attribute("value").value(), "EGLL");

    // An element without a value gets one at the next save.
    AIRPORT_RANGE.setValue(25);
    gf_saveIntParameter(AIRPORT_RANGE);
    EXPECT_EQ(lf_storedValue(parametersFile(), "AIRPORT_RANGE"), "25");
}

TEST_F(StoreTest, MissingSettingsAreAddedAtTheEnd)
{
    // The file holds one setting and a foreign element. The load appends the 45 missing settings
    // after LATERAL_RANGE, so it stays first and RANDOM, first in the default order, follows it.
    writeParameters("<parameter name=\"LATERAL_RANGE\" value=\"25\"/>\n<other/>\n");
    gf_loadParameters();
    EXPECT_EQ(LATERAL_RANGE.value.load(), 25);
    const std::vector<std::string> keys = lf_storedKeys(parametersFile());
    ASSERT_EQ(keys.size(), 46u);
    EXPECT_EQ(keys.front(), "LATERAL_RANGE");
    EXPECT_EQ(keys[1], "RANDOM");
    // The appended settings carry their defaults.
    EXPECT_EQ(lf_storedValue(parametersFile(), "MAX_FIT"), "47");
    EXPECT_EQ(lf_storedValue(parametersFile(), "PORT_NUMBER"), "10747");
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(parametersFile().c_str()));
    EXPECT_TRUE(document.child("parameters").child("other")); // foreign elements stay
    // The log names the file the values were read from.
    EXPECT_NE(logText().find("from \"" + g_parametersFile + "\""), std::string::npos);
}

TEST_F(StoreTest, EmptyFolderKeysAreRemovedAndAbsentOnesNotAdded)
{
    // Two folder keys have values and two are empty; lfolder0 is absent.
    writeParameters(R"(<parameter name="lfolder2" value="D:\AI\extra"/>
<parameter name="lfolder3" value=""/>
<parameter name="afolder9" value=""/>
<parameter name="afolder1" value="E:\scenery"/>
)");
    gf_loadParameters();
    EXPECT_EQ(lfolder2.getValue(), "D:\\AI\\extra");
    EXPECT_EQ(afolder1.getValue(), "E:\\scenery");
    // An empty folder key reads as an empty value and its element is removed from the file with a
    // log line. The absent lfolder0 is neither added nor mentioned.
    EXPECT_EQ(lfolder3.getValue(), "");
    const std::vector<std::string> keys = lf_storedKeys(parametersFile());
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "lfolder2"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "afolder1"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "lfolder3"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "afolder9"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "lfolder0"), 0);
    const std::string log = logText();
    EXPECT_NE(log.find("Parameter lfolder3 removed\n"), std::string::npos);
    EXPECT_NE(log.find("Parameter afolder9 removed\n"), std::string::npos);
    EXPECT_EQ(log.find("lfolder0"), std::string::npos);
    // A kept folder key is logged as name=value.
    EXPECT_NE(log.find("lfolder2=D:\\AI\\extra\n"), std::string::npos);
}

TEST_F(StoreTest, UnreadableFileIsKeptAsBadBeforeDefaultsAreWritten)
{
    // The text breaks off inside an element, so the file cannot be parsed; a .bad file from before
    // already exists.
    const std::string broken = "<?xml version=\"1.0\"?>\n<parameters>\n<parameter name=\"lfolder0\" value=\"D:\\AI\"/>\n<param";
    testsupport::writeFile(parametersFile(), broken);
    fs::path bad = parametersFile();
    bad += ".bad";
    testsupport::writeFile(bad, "an older unreadable file");

    gf_loadParameters();
    // The old .bad file is replaced by the broken text, and a full default file takes the original
    // name.
    EXPECT_EQ(testsupport::readFile(bad), broken);
    EXPECT_EQ(lf_storedKeys(parametersFile()).size(), 46u);
    // The lfolder0 value in the broken file is not taken.
    EXPECT_EQ(lfolder0.getValue(), "");
    const std::string log = logText();
    EXPECT_NE(log.find(fmt::format("{} could not be read", g_parametersFile)), std::string::npos);
    EXPECT_NE(log.find(fmt::format("kept as {}", bad.string())), std::string::npos);
}

TEST_F(StoreTest, FileWithoutParametersRootIsKeptAsBad)
{
    // Well-formed XML with the wrong root is treated like an unreadable file: it is kept as .bad
    // and replaced by defaults.
    testsupport::writeFile(parametersFile(), "<?xml version=\"1.0\"?>\n<settings/>\n");
    gf_loadParameters();
    fs::path bad = parametersFile();
    bad += ".bad";
    EXPECT_TRUE(fs::exists(bad));
    EXPECT_EQ(lf_xpath(parametersFile(), "count(/parameters/parameter)"), "46");
}

TEST_F(StoreTest, SettingsStayInTheWorkingFolderWhenThePerUserFolderCannotBeMade)
{
    testsupport::writeFile(folder / "plain-file", "");
    // The AppData folder points below a plain file, so the per-user folder cannot be created.
    testsupport::ScopedAppDataFolder unusable(folder / "plain-file" / "config");
    gf_initAppDataFolder();
    // The settings path falls back to a relative Orvanta_P3D/parameters.xml.
    EXPECT_EQ(parametersFile(), fs::path("Orvanta_P3D") / "parameters.xml");
    gf_loadParameters();
    LATERAL_RANGE.setValue(33);
    gf_saveIntParameter(LATERAL_RANGE);
    // The saved value is read back from folder/Orvanta_P3D, so the relative path is resolved
    // against the fixture folder.
    EXPECT_EQ(lf_storedValue(folder / "Orvanta_P3D" / "parameters.xml", "LATERAL_RANGE"), "33");
    EXPECT_NE(logText().find("===> the per-user data folder cannot be made, settings are kept in Orvanta_P3D\n"),
              std::string::npos);
}

TEST_F(StoreTest, APerUserFolderNamedWithLettersOutsideAsciiKeepsTheSettings)
{
    // The user folder name holds non-ASCII letters, given as a u8 literal.
    const fs::path user = folder / fs::path(u8"J\u00f6rg M\u00fcller \u00df \u5c71\u7530") / "AppData";
    testsupport::ScopedAppDataFolder named(user);
    gf_initAppDataFolder();
    gf_loadParameters();
    LATERAL_RANGE.setValue(33);
    gf_saveIntParameter(LATERAL_RANGE);
    EXPECT_EQ(lf_storedValue(user / "Orvanta_P3D" / "parameters.xml", "LATERAL_RANGE"), "33");
    // The in-memory value is changed to 1 before the reload, so reading 33 back proves the file at
    // the non-ASCII path can be both written and read.
    LATERAL_RANGE.setValue(1);
    gf_loadParameters();
    EXPECT_EQ(LATERAL_RANGE.value.load(), 33);
}

TEST_F(StoreTest, SingleSaveWithoutFileWritesThatSettingAlone)
{
    WEEK.value = true;
    // With no file, a single save creates a file that holds only this setting.
    gf_saveBoolParameter(WEEK);
    EXPECT_EQ(lf_storedKeys(parametersFile()), (std::vector<std::string>{"WEEK"}));
    EXPECT_EQ(lf_storedValue(parametersFile(), "WEEK"), "true");
    EXPECT_NE(logText().find("WEEK=true\n"), std::string::npos);

    // The next load completes it and keeps the saved value.
    WEEK.value = false;
    // The load then adds the other 45 settings and takes WEEK from the file, overriding the
    // in-memory false.
    gf_loadParameters();
    EXPECT_TRUE(WEEK.value);
    EXPECT_EQ(lf_storedKeys(parametersFile()).size(), 46u);
}

TEST_F(StoreTest, SingleSavesChangeOneElement)
{
    gf_loadParameters();
    const std::vector<std::string> before = lf_storedKeys(parametersFile());
    // Single saves change values in place without reordering or adding elements.
    MAX_LIVE.setValue(120);
    gf_saveIntParameter(MAX_LIVE);
    // The ampersand and the quotes go through XML escaping and come back unchanged.
    gf_setParameterString(SIM_INSTALL_PATH, "C:\\P3D v5 & \"more\"");
    EXPECT_EQ(lf_storedKeys(parametersFile()), before);
    EXPECT_EQ(lf_storedValue(parametersFile(), "MAX_LIVE"), "120");
    EXPECT_EQ(lf_storedValue(parametersFile(), "SIM_INSTALL_PATH"), "C:\\P3D v5 & \"more\"");
    // A folder key that is not in the file is appended as the last element.
    gf_setParameterString(lfolder4, "F:\\liveries");
    EXPECT_EQ(lf_storedKeys(parametersFile()).back(), "lfolder4");
}

TEST_F(StoreTest, ConcurrentSavesKeepEverySetting)
{
    gf_loadParameters();
    // Two threads each save a different setting a thousand times. A lost update or a torn write
    // would show as a wrong final value, a missing element, a .bad file or a stray file.
    constexpr int kSaves = 1000;
    std::thread gui([] {
        for (int i = 1; i <= kSaves; ++i) {
            MAIN_WINDOW_X.setValue(i);
            gf_saveIntParameter(MAIN_WINDOW_X);
        }
    });
    std::thread work([] {
        for (int i = 1; i <= kSaves; ++i) {
            BLOCK_CALLSIGN.value = fmt::format("CS{}", i);
            gf_saveStringParameter(BLOCK_CALLSIGN);
        }
    });
    gui.join();
    work.join();
    EXPECT_EQ(lf_xpath(parametersFile(), "count(/parameters/parameter)"), "46");
    EXPECT_EQ(lf_storedValue(parametersFile(), "MAIN_WINDOW_X"), fmt::format("{}", kSaves));
    EXPECT_EQ(lf_storedValue(parametersFile(), "BLOCK_CALLSIGN"), fmt::format("CS{}", kSaves));
    fs::path bad = parametersFile();
    bad += ".bad";
    EXPECT_FALSE(fs::exists(bad));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(parametersFile().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, LoadShowsTheValuesInTheControls)
{
    // The controls are created before the load, so the load has controls to write its values into.
    ASSERT_TRUE(gf_createCheckBox(WEEK, 71));
    ASSERT_TRUE(gf_createCheckBox(LOG, 652));
    ASSERT_TRUE(gf_createEditBox(LATERAL_RANGE, 217, 34));
    ASSERT_TRUE(gf_createEditBox(BLOCK_CALLSIGN, 217, 100));
    ASSERT_TRUE(gf_createEditBox(DESTINATION, 217, 50));
    writeParameters(R"(<parameter name="WEEK" value="true"/>
<parameter name="LOG" value="false"/>
<parameter name="LATERAL_RANGE" value="55"/>
<parameter name="BLOCK_CALLSIGN" value="BAW1"/>
<parameter name="DESTINATION" value="EDDF"/>
)");
    gf_loadParameters();
    // Check boxes take the stored bools and edit boxes the stored texts, including the integer 55
    // as "55".
    EXPECT_TRUE(port.find(WEEK.controlId)->checked);
    EXPECT_FALSE(port.find(LOG.controlId)->checked);
    EXPECT_EQ(port.find(LATERAL_RANGE.controlId)->text, "55");
    EXPECT_EQ(port.find(BLOCK_CALLSIGN.controlId)->text, "BAW1");
    // The destination box is written by the start-up, not by the load.
    EXPECT_EQ(port.find(DESTINATION.controlId)->text, "");
}

TEST_F(StoreTest, VersionUpdateAsksForNewScans)
{
    ASSERT_TRUE(gf_createCheckBox(SCAN_LIVERIES, 5));
    ASSERT_TRUE(gf_createCheckBox(SCAN_AIRPORTS, 5));
    // The stored version 10.9.7 is older than the program's 10.9.8.
    writeParameters(R"(<parameter name="PROGRAM_VERSION" value="10.9.7"/>
<parameter name="SCAN_LIVERIES" value="false"/>
<parameter name="SCAN_AIRPORTS" value="false"/>
)");
    // An installer file is present before the load; the update removes it.
    testsupport::writeFile(g_installerFile, "old installer");
    gf_loadParameters();
    EXPECT_NE(logText().find("This is a version update from 10.9.7 -> 10.9.8\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(g_installerFile));
    // Both scan flags are forced on in memory, in their check boxes and in the file, and the
    // stored version is raised to 10.9.8.
    EXPECT_TRUE(SCAN_LIVERIES.value);
    EXPECT_TRUE(SCAN_AIRPORTS.value);
    EXPECT_TRUE(port.find(SCAN_LIVERIES.controlId)->checked);
    EXPECT_TRUE(port.find(SCAN_AIRPORTS.controlId)->checked);
    EXPECT_EQ(lf_storedValue(parametersFile(), "SCAN_LIVERIES"), "true");
    EXPECT_EQ(lf_storedValue(parametersFile(), "SCAN_AIRPORTS"), "true");
    EXPECT_EQ(lf_storedValue(parametersFile(), "PROGRAM_VERSION"), "10.9.8");
}

TEST_F(StoreTest, NewerStoredVersionIsOnlyOverwritten)
{
    // The stored version 10.9.9 is newer than the program's.
    writeParameters(R"(<parameter name="PROGRAM_VERSION" value="10.9.9"/>
<parameter name="SCAN_LIVERIES" value="false"/>
)");
    testsupport::writeFile(g_installerFile, "kept");
    gf_loadParameters();
    // Only the version is rewritten; the scan flag, the installer file and the log are left
    // untouched.
    EXPECT_EQ(lf_storedValue(parametersFile(), "PROGRAM_VERSION"), "10.9.8");
    EXPECT_FALSE(SCAN_LIVERIES.value);
    EXPECT_TRUE(fs::exists(g_installerFile));
    EXPECT_EQ(logText().find("version update"), std::string::npos);
}

TEST_F(StoreTest, ParametersDocumentForTheWindowPosition)
{
    // Reads one setting from a document loaded separately, without a full parameter load.
    writeParameters("<parameter name=\"MAIN_WINDOW_X\" value=\"40000\"/>\n");
    pugi::xml_document document;
    ASSERT_TRUE(gf_loadParametersDocument(document));
    // The stored 40000 is limited to 30000, and the call still reports that it found the setting.
    EXPECT_TRUE(gf_readIntParameter(MAIN_WINDOW_X, document, false));
    EXPECT_EQ(MAIN_WINDOW_X.value.load(), 30000);
    // The missing MAIN_WINDOW_Y makes the read return false and leaves 20 in place.
    EXPECT_FALSE(gf_readIntParameter(MAIN_WINDOW_Y, document, false));
    EXPECT_EQ(MAIN_WINDOW_Y.value.load(), 20);
    // With false as the last argument, nothing about MAIN_WINDOW_X reaches the log.
    EXPECT_EQ(logText().find("MAIN_WINDOW_X"), std::string::npos);
}

TEST(ParameterQuery, SelectsTheSettingElement)
{
    EXPECT_EQ(gf_parameterQuery("LATERAL_RANGE"), "/parameters/parameter[@name='LATERAL_RANGE']");
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("parameters");
    // Each append helper writes its value as text, "true" or "-42", and "a<b" comes back unchanged
    // through the query.
    EXPECT_TRUE(gf_appendBoolParameter(root, "B", true));
    EXPECT_TRUE(gf_appendIntParameter(root, "I", -42));
    EXPECT_TRUE(gf_appendStringParameter(root, "S", "a<b"));
    EXPECT_STREQ(document.select_node(gf_parameterQuery("B").c_str()).node().attribute("value").value(), "true");
    EXPECT_STREQ(document.select_node(gf_parameterQuery("I").c_str()).node().attribute("value").value(), "-42");
    EXPECT_STREQ(document.select_node(gf_parameterQuery("S").c_str()).node().attribute("value").value(), "a<b");
    // Appending to a null node returns false.
    EXPECT_FALSE(gf_appendBoolParameter(pugi::xml_node(), "X", false));
}

} // namespace
} // namespace paramstest
