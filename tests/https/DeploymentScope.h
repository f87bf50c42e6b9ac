// DeploymentScope: the process's deployment settings with the HTTPS transport's two values
// set for the life of the object, the settings before it put back at its end. Set it before the
// session's worker starts and end it after the worker ended. One owner.
#pragma once

#include <string>

#include "core/Deployment.h"

namespace https_test {

class DeploymentScope {
 public:
  DeploymentScope(bool httpsTransport, const std::string& caFile) : m_saved(core::Deployment()) {
    core::DeploymentSettings settings = m_saved;
    settings.httpsTransport = httpsTransport;
    settings.caFile = caFile;
    core::SetDeployment(settings);
  }
  ~DeploymentScope() { core::SetDeployment(m_saved); }
  DeploymentScope(const DeploymentScope&) = delete;
  DeploymentScope& operator=(const DeploymentScope&) = delete;

 private:
  core::DeploymentSettings m_saved;
};

}  // namespace https_test
