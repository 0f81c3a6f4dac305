// The desktop portal's global shortcuts (org.freedesktop.portal.GlobalShortcuts):
// the recorder's four actions, bound with F1, F2, F3 and F9 as the preferred
// triggers; the desktop may let the user choose other keys. Used where our
// own key grabs do not reach the keyboard (a Wayland session) and, on X11,
// for the actions whose key another program holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

namespace moyuan::host {

class PortalShortcuts : public QObject {
  Q_OBJECT

 public:
  struct Action {
    std::string id;           // "start", "stop", "freeze", "pause"
    std::string description;  // shown by the desktop
    std::string trigger;      // preferred trigger, e.g. "F1"
    std::function<void()> run;
  };

  explicit PortalShortcuts(std::vector<Action> actions);
  ~PortalShortcuts() override;

  // Asks the portal for a session and binds the actions; what follows comes
  // as the portal answers. False when the portal or its GlobalShortcuts
  // interface is missing.
  bool Begin();
  bool Bound() const { return bound_; }
  const std::string& Problem() const { return problem_; }

 signals:
  void Finished();  // the binding has been answered, either way

 private slots:
  void OnSessionResponse(uint response, const QVariantMap& results);
  void OnBindResponse(uint response, const QVariantMap& results);
  void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

 private:
  QString RequestPath(const QString& token) const;
  void Fail(const std::string& problem);

  std::vector<Action> actions_;
  QString session_;
  QString pending_request_;
  bool bound_ = false;
  std::string problem_;
};

}  // namespace moyuan::host
