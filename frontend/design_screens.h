// The vehicle and warrior design screens: twin full screens on which the
// player assembles a unit from modules, sees it turn in a preview, and
// saves it as a design file under "\Units\" (".UNV" or ".UNW") that the
// unit catalogue then offers for purchase.
//
// The design combo lists the saved designs of the local player's tribe (or
// of none) that he can build; the available list offers the catalogue's
// modules of the chosen class that have a movie, that his technology
// allows, of his tribe (or none) and with a price; adding and removing go
// through the modules' own Install, so every refusal of a module family
// shows here as the error sound.  The first module added to an unnamed
// design names it "<module>N", N the first number no design file of that
// kind uses yet.  "^save" opens only for a changed, complete, named design.
//
// A design's name becomes a file name: it is the typed text without a
// design extension, and a name holding a separator, "..", or a character
// no file name may hold is refused by save and delete alike; an existing
// design is found whatever the case of the typed name.
//
// A design file that does not load is listed all the same (so that its
// name can be deleted or saved over) and named in one message once the
// screen has opened, never again while it stays open; a design saved under
// its name replaces it.  While the class list is open the available modules
// hide, while the design list is open the statistics empty.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "frontend/screen_skin.h"

class CUnit;

enum : int {
    kVehicleDesignTemplate = 151,
    kWarriorDesignTemplate = 174,
    kDsNameLabel = 1048, kDsDesignCombo = 1121, kDsPreview = 1110, kDsModulesLabel = 1071,
    kDsUnitModules = 1045, kDsFirstModule = 1359,
    kDsRemove = 1220, kDsAdd = 1219, kDsSave = 1336, kDsAbort = 1337, kDsClear = 1221, kDsDelete = 1222,
    kDsMovie = 1126, kDsClassCombo = 1145, kDsAvailable = 1044, kDsDescription = 1146,
    kDsModuleCost = 1343, kDsModuleTribe = 1344, kDsTribeCombo = 1147,
    kDsStatLabel0 = 1072, kDsStatValue0 = 1079, kDsStatRows = 7,
    kDsTotalCostLabel = 1345, kDsTotalCost = 1342,
    kDsPanelLeftTop = 1203, kDsPanelLeftBottom = 1205, kDsPanelRightTop = 1204, kDsPanelRightBottom = 1206,
    kDsPanelSave = 1207, kDsPanelAbort = 1208,
    kDsTimer = 104, kDsTimerMs = 50,
};

// String-table ids.
enum : unsigned {
    kStrMoveFirst = 62005,   // "foot" .. 62014 "teleport"
    kStrMoveNone = 62015,
    kStrStructure = 62046, kStrPower = 62047, kStrCapacity = 62048, kStrMass = 62049,
    kStrMovement = 62050, kStrSight = 62051, kStrArmor = 62052, kStrTotalCost = 62053,
    kStrClassChassis = 62054, kStrClassWeapon = 62055, kStrClassEquipment = 62056,
    kStrHealth = 62059, kStrClassWarrior = 62060,
    kStrModuleCost = 62319,
};

enum class DesignKind { Vehicle, Warrior };

ui::DialogTemplate DesignTemplate(DesignKind kind);

// ".UNV" or ".UNW".
const char* DesignExtension(DesignKind kind);

// The design name a typed text stands for: the text without a design
// extension (".UNV", ".UNW", ".UNB" in any case); "" when that is no name
// a design file may have (empty, a separator, "..", a forbidden character).
std::string DesignNameFromText(const std::string& text);

// The names (stems) of the design files of that kind at the top level of
// the design folder, read with one listing, in the order the folder gives.
std::vector<std::string> DesignFileNames(DesignKind kind);
// The listed name equal to `name` without regard to case; "" when none.
std::string FindDesignName(const std::vector<std::string>& names, const std::string& name);
// "<base><n>" for the first n from 1 to 10000 that no listed name takes
// (without regard to case); "<base>10000" when all are taken.
std::string DefaultDesignName(const std::string& base, const std::vector<std::string>& names);

// Deletes the design file of that kind named by the typed text; the
// catalogue forgets it.  False (nothing deleted) for a text that is no
// design name, a design that does not exist, a file that cannot go.
bool DeleteDesign(DesignKind kind, const std::string& text);

// The saved designs the design combo offers: every design file of that
// kind that loads (art skipped), given to the local player, buildable, of
// his tribe or none, and costing more than 0.  The names of the files that
// do not load as a design of that kind go to `damaged` (when given); the
// archive reports nothing of them itself.
std::vector<std::string> ListedDesigns(DesignKind kind, std::vector<std::string>* damaged = nullptr);

// The statistics block of a unit: seven label and value rows and the
// total cost line.
struct DesignStatistics {
    std::string labels[kDsStatRows];
    std::string values[kDsStatRows];
    std::string costLabel, cost;
};
DesignStatistics UnitStatistics(const CUnit& unit);

// "^save" opens only for a changed, buildable, named design once the
// screen has opened.
bool SaveButtonOpens(bool changed, bool buildable, bool named, bool opened);

// The preview's next angle: 4 steps on, 0 after 252.
int NextPreviewAngle(int angle);

// The catalogue id ranges of a module class (vehicle: chassis, weapon,
// equipment; warrior: warrior, equipment); first > last for none.
struct ModuleIdRange {
    int first, last;
};
ModuleIdRange ModuleClassRange(DesignKind kind, int moduleClass);

// The preview of the design: the grid picture and the unit, drawn into a
// surface of its own every timer tick and laid over the preview control.
class DesignPreview : public ui::Window::Overlay {
public:
    DesignPreview();
    ~DesignPreview() override;
    DesignPreview(const DesignPreview&) = delete;
    DesignPreview& operator=(const DesignPreview&) = delete;

    void Attach(ui::Window* control);
    void Detach();
    // Draws the unit at the shared angle and frame counter, then moves them
    // on (whether or not anything could be drawn).
    void Draw(CUnit* unit);

    void PaintOverlay(ui::Painter& painter, const plat::Rect& windowRect) override;
    void OnWindowDestroyed() override { m_control = nullptr; }

    // Shared by both screens and kept between openings.
    static int s_angle;
    static int s_frameCounter;

private:
    ui::Window* m_control = nullptr;
    plat::Surface* m_surface = nullptr;
    std::vector<uint8_t> m_rgb;   // the last picture drawn, 24-bit
    int m_width = 0, m_height = 0;
    bool m_drawing = false;
};

class CDesignDialog : public CSkinDialog {
public:
    explicit CDesignDialog(DesignKind kind);
    ~CDesignDialog() override;

    bool OnInitDialog() override;
    void OnFirstPaint() override;
    void OnTimer(int id) override;
    void OnClipDone(int code, int device) override;
    void OnDestroy() override;

    DesignKind Kind() const { return m_kind; }
    CUnit& Unit() { return *m_unit; }
    CMoviePane& Movie() { return m_movie; }
    int SaveItem() const { return m_saveItem; }
    int ShownModule() const { return m_shownModule; }
    int ModuleClass() const { return m_moduleClass; }
    int Changed() const { return m_changed; }

    // The actions of the buttons and lists (tests call some of them).
    void Add();
    void Remove();
    void Clear();
    void Save();
    void DeleteNamed();
    void LoadChosen();
    void Abort();
    // The class combo's line `line` chosen: the available list shows that class.
    void ChooseClass(int line);

protected:
    void DeclareItems() override;
    void OnSkinCommand(int id, int code) override;

private:
    ui::ComboBoxControl* Combo(int id) const;
    ui::ListBoxControl* List(int id) const;
    void SetItemText(int id, const std::string& text);
    void FillDesignCombo();
    void FillAvailableList();
    void FillUnitModules();
    void FillClassCombo();
    void FillTribeCombo();
    void ChooseTribe();
    void SelectAvailable();
    void ShowModule(int id);
    void PlayModuleMovie(int id);
    void ShowStatistics();
    void EmptyStatistics();
    void UpdateSaveButton();
    // Names the damaged design files not told about yet, in one message
    // once the screen has opened.
    void TellDamaged();
    void SelectClass(int line);
    void ErrorSound();
    bool OfScreenClass() const;

    DesignKind m_kind;
    CMoviePane m_movie;
    DesignPreview m_preview;
    int m_designSelection = -1;
    int m_shownModule = 0;
    int m_firstTimer = 0;
    std::unique_ptr<CUnit> m_unit;
    int m_saveItem = -1;
    int m_moduleClass = 0;
    int m_changed = 0;
    std::set<int> m_failedMovies;   // module movies that would not play
    std::set<std::string> m_damaged;             // damaged design files listed
    std::vector<std::string> m_damagedUntold;    // ... not told about yet
};

class CVehicleDesignDialog : public CDesignDialog {
public:
    CVehicleDesignDialog() : CDesignDialog(DesignKind::Vehicle) {}
};

class CWarriorDesignDialog : public CDesignDialog {
public:
    CWarriorDesignDialog() : CDesignDialog(DesignKind::Warrior) {}
};
