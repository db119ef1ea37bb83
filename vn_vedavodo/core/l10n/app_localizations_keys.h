#pragma once

// Every key of the app's texts, in the order the language tables list them (alphabetical,
// ignoring case). Each entry names the kind of text:
//   TEXT(key)                     a plain text;
//   WITH_STRING(key, placeholder) a text with one string placeholder, e.g. "{name}";
//   WITH_INT(key, placeholder)    a text with one integer placeholder, written in decimal;
//   PLURAL(key)                   a text chosen by a count, with the forms zero, one, two,
//                                 few, many and other ("{count}").
// Adding a key here adds its accessor to AppLocalizations and a field to AppLocalizationTexts;
// every language table must then give it a text, or the build fails.
#define VN_APP_LOCALIZATIONS_KEYS(TEXT, WITH_STRING, WITH_INT, PLURAL)                                       \
    TEXT(appinfoAppPath)                                                                                     \
    TEXT(appinfoAppVersion)                                                                                  \
    TEXT(appinfoAutostartEntry)                                                                              \
    TEXT(appinfoDataFolder)                                                                                  \
    TEXT(appinfoEasyZvtInstalled)                                                                            \
    TEXT(appinfoHttpPort)                                                                                    \
    TEXT(appinfoHttpRunning)                                                                                 \
    TEXT(appinfoHttpUrl)                                                                                     \
    TEXT(appinfoLogFile)                                                                                     \
    TEXT(appinfoOs)                                                                                          \
    TEXT(appinfoRuntimeInfo)                                                                                 \
    TEXT(appinfoSupportDetails)                                                                              \
    TEXT(appinfoWindowsBuild)                                                                                \
    TEXT(autostart)                                                                                          \
    TEXT(autostartEntryProblem)                                                                              \
    TEXT(buttonAllowAnyOrigin)                                                                               \
    TEXT(buttonAllowSeenOrigins)                                                                             \
    TEXT(buttonApply)                                                                                        \
    TEXT(buttonCancel)                                                                                       \
    TEXT(buttonClose)                                                                                        \
    TEXT(buttonConfig)                                                                                       \
    TEXT(buttonDelete)                                                                                       \
    TEXT(buttonEdit)                                                                                         \
    TEXT(buttonLogin)                                                                                        \
    TEXT(buttonLogout)                                                                                       \
    TEXT(buttonManageTerminals)                                                                              \
    TEXT(buttonProceed)                                                                                      \
    TEXT(buttonQuit)                                                                                         \
    TEXT(buttonQuitAnyway)                                                                                   \
    TEXT(buttonSaveChanges)                                                                                  \
    TEXT(buttonSetPort)                                                                                      \
    TEXT(buttonStart)                                                                                        \
    TEXT(buttonStartSimulation)                                                                              \
    TEXT(buttonTerminalCreate)                                                                               \
    TEXT(buttonTerminalCreateNew)                                                                            \
    TEXT(buttonTest)                                                                                         \
    TEXT(buttonTestDisplayBasket)                                                                            \
    TEXT(buttonTestDisplayImages)                                                                            \
    TEXT(buttonTestDisplayPayment)                                                                           \
    TEXT(buttonTestDisplayReceipt)                                                                           \
    TEXT(buttonUpdate)                                                                                       \
    TEXT(buttonWait)                                                                                         \
    WITH_STRING(cgAmountChange, amount)                                                                      \
    TEXT(cgAmountInCent)                                                                                     \
    WITH_STRING(cgAmountInserted, amount)                                                                    \
    TEXT(cgButtonConfig)                                                                                     \
    TEXT(cgButtonCreateDevice)                                                                               \
    TEXT(cgConfig)                                                                                           \
    TEXT(cgConfigEndpointUrl)                                                                                \
    TEXT(cgConfigPassword)                                                                                   \
    TEXT(cgConfigPath)                                                                                       \
    TEXT(cgConfigPort)                                                                                       \
    TEXT(cgConfigServer)                                                                                     \
    TEXT(cgConfigUsername)                                                                                   \
    WITH_STRING(cgConfirmDelete, name)                                                                       \
    TEXT(cgCreateDevButton)                                                                                  \
    TEXT(cgCreateDevTitle)                                                                                   \
    TEXT(cgDefaultName)                                                                                      \
    PLURAL(cgDevicesSetUp)                                                                                   \
    TEXT(cgDevId)                                                                                            \
    TEXT(cgDevName)                                                                                          \
    TEXT(cgEditDevTitle)                                                                                     \
    TEXT(cgInfoText)                                                                                         \
    TEXT(cgNew)                                                                                              \
    TEXT(cgNoDevicesAvailable)                                                                               \
    TEXT(cgNoDevicesCreated)                                                                                 \
    TEXT(cgPayments)                                                                                         \
    WITH_INT(cgServerHttpStatus, status)                                                                     \
    TEXT(cgServerNoAnswerInTime)                                                                             \
    TEXT(cgServerNoConnectionInTime)                                                                         \
    TEXT(cgServerPortUnusable)                                                                               \
    WITH_STRING(cgServerUnreachable, address)                                                                \
    PLURAL(cgSkippedDevices)                                                                                 \
    TEXT(cgSnackbarConfigNotSaved)                                                                           \
    TEXT(cgSnackbarConfigSaved)                                                                              \
    WITH_STRING(cgSnackbarDeviceAltered, name)                                                               \
    WITH_STRING(cgSnackbarDeviceCreated, name)                                                               \
    WITH_STRING(cgSnackbarDeviceDeleted, name)                                                               \
    TEXT(cgSnackbarNoAmount)                                                                                 \
    TEXT(cgSnackbarPasswordNotStored)                                                                        \
    TEXT(cgStatusAvailable)                                                                                  \
    TEXT(cgStatusDeviceOffline)                                                                              \
    TEXT(cgStatusLoggedOut)                                                                                  \
    TEXT(cgStatusNoData)                                                                                     \
    TEXT(cgStatusPaymentFailed)                                                                              \
    TEXT(cgStatusPaymentOngoing)                                                                             \
    TEXT(cgStatusPaymentSuccess)                                                                             \
    TEXT(cgStatusServerOffline)                                                                              \
    TEXT(cgSwitchSimMode)                                                                                    \
    TEXT(cgTestInfoText1)                                                                                    \
    TEXT(cgTestInfoText2)                                                                                    \
    TEXT(customerdisplay)                                                                                    \
    TEXT(customerdisplayLink)                                                                                \
    TEXT(dashboardCancelNotPossible)                                                                         \
    TEXT(dashboardCancelSent)                                                                                \
    TEXT(dashboardStorageBehind)                                                                             \
    TEXT(dashboardTerminalNotices)                                                                           \
    TEXT(datatableParameter)                                                                                 \
    TEXT(datatableProperty)                                                                                  \
    TEXT(datatableValue)                                                                                     \
    TEXT(datatableValueClickToCopy)                                                                          \
    TEXT(drawerAppInfo)                                                                                      \
    TEXT(drawerCustomerDisplay)                                                                              \
    TEXT(drawerDashboard)                                                                                    \
    TEXT(drawerEasyZvt)                                                                                      \
    TEXT(drawerExit)                                                                                         \
    TEXT(drawerImpressum)                                                                                    \
    TEXT(drawerTerminals)                                                                                    \
    TEXT(easyzvtInfoTextRegistry)                                                                            \
    TEXT(easyzvtInfoTextStart)                                                                               \
    TEXT(easyzvtNotFoundNote)                                                                                \
    TEXT(easyzvtRegistryValues)                                                                              \
    WITH_STRING(easyzvtRunFailed, detail)                                                                    \
    TEXT(easyzvtRunSucceeded)                                                                                \
    WITH_INT(easyzvtSimulationEndsIn, seconds)                                                               \
    TEXT(easyzvtTabInputParams)                                                                              \
    TEXT(easyzvtTabOutputParams)                                                                             \
    TEXT(easyZvtTransactions)                                                                                \
    TEXT(imprintContact)                                                                                     \
    TEXT(imprintContactFax)                                                                                  \
    TEXT(imprintContactPhone)                                                                                \
    WITH_STRING(imprintFilePath, path)                                                                       \
    WITH_STRING(imprintMissingKeys, keys)                                                                    \
    TEXT(imprintRegister)                                                                                    \
    TEXT(imprintRegisterCourt)                                                                               \
    TEXT(imprintRegisterEntry)                                                                               \
    TEXT(imprintRegisterNumber)                                                                              \
    TEXT(imprintRepresentedBy)                                                                               \
    WITH_STRING(imprintSampleNotice, path)                                                                   \
    TEXT(imprintTitle)                                                                                       \
    TEXT(imprintVat)                                                                                         \
    PLURAL(nCgDevices)                                                                                       \
    TEXT(networkPortDialogTitle)                                                                             \
    TEXT(networkPortDialogWarning)                                                                           \
    TEXT(no)                                                                                                 \
    PLURAL(nTerminals)                                                                                       \
    TEXT(quitQuestion)                                                                                       \
    TEXT(quitTitle)                                                                                          \
    WITH_STRING(quitWhileRunning, transactions)                                                              \
    TEXT(snackbarMessageCgLoginFailed)                                                                       \
    TEXT(snackbarMessageCgLoginTried)                                                                        \
    TEXT(snackbarMessageCgLogoutFailed)                                                                      \
    TEXT(snackbarMessageCgLogoutTried)                                                                       \
    WITH_STRING(snackbarMessageChangesSaved, name)                                                           \
    TEXT(snackbarMessageCustomerdisplayLinkCopied)                                                           \
    TEXT(snackbarMessageDisplayNotSent)                                                                      \
    TEXT(snackbarMessageDisplaySampleSent)                                                                   \
    WITH_STRING(snackbarMessageItemCopied, item)                                                             \
    WITH_INT(snackbarMessagePortKept, port)                                                                  \
    WITH_INT(snackbarMessagePortNotSet, port)                                                                \
    WITH_INT(snackbarMessagePortSet, port)                                                                   \
    WITH_STRING(snackbarMessageTerminalCreated, name)                                                        \
    WITH_STRING(snackbarMessageTerminalDeleted, name)                                                        \
    TEXT(snackbarMessageTerminalLinkCopied)                                                                  \
    WITH_STRING(snackbarMessageTestPaymentDone, terminal)                                                    \
    TEXT(status)                                                                                             \
    TEXT(statusCardResultsSimulated)                                                                         \
    PLURAL(statusCardTerminalsReal)                                                                          \
    PLURAL(statusCardTerminalsSimulated)                                                                     \
    TEXT(statusCgSimulationOn)                                                                               \
    TEXT(statusConnected)                                                                                    \
    TEXT(statusCustomerDisplayConnected)                                                                     \
    TEXT(statusCustomerDisplayNotConnected)                                                                  \
    WITH_INT(statusDisplayPortNotOpened, port)                                                               \
    WITH_INT(statusDisplayPortOpenAgain, port)                                                               \
    WITH_INT(statusDisplayPortRetrying, seconds)                                                             \
    TEXT(statusEasyZvtInstalled)                                                                             \
    TEXT(statusEasyZvtNotFound)                                                                              \
    TEXT(statusInstallEasyZvt)                                                                               \
    TEXT(statusNotConnected)                                                                                 \
    TEXT(statusNoTerminalSetUp)                                                                              \
    TEXT(statusPleaseConfigNetwork)                                                                          \
    WITH_INT(statusPortNotOpened, port)                                                                      \
    WITH_STRING(statusPosLastCall, call)                                                                     \
    TEXT(statusPosNoCallYet)                                                                                 \
    TEXT(statusPosNotServed)                                                                                 \
    TEXT(statusProcessRunning)                                                                               \
    TEXT(statusReady)                                                                                        \
    WITH_INT(statusServedOnPort, port)                                                                       \
    TEXT(switchOff)                                                                                          \
    TEXT(switchOn)                                                                                           \
    TEXT(terminalCharsetCp437)                                                                               \
    TEXT(terminalCharsetLabel)                                                                               \
    TEXT(terminalCharsetLatin1)                                                                              \
    TEXT(terminalCheckConnection)                                                                            \
    TEXT(terminalComLan)                                                                                     \
    TEXT(terminalComSerial)                                                                                  \
    TEXT(terminalDriverLabel)                                                                                \
    TEXT(terminalDriverSimulated)                                                                            \
    TEXT(terminalDriverZvt)                                                                                  \
    TEXT(terminalEndOfDay)                                                                                   \
    TEXT(terminalFieldComSpeed)                                                                              \
    TEXT(terminalFieldComStop)                                                                               \
    TEXT(terminalFieldConnection)                                                                            \
    TEXT(terminalFieldIp)                                                                                    \
    TEXT(terminalFieldKasseDruck)                                                                            \
    TEXT(terminalFieldKasseNr)                                                                               \
    TEXT(terminalFieldName)                                                                                  \
    TEXT(terminalFieldPassword)                                                                              \
    TEXT(terminalFieldPort)                                                                                  \
    TEXT(terminalFieldTyp)                                                                                   \
    TEXT(terminalHostInvalid)                                                                                \
    TEXT(terminalKasseDruckRegister)                                                                         \
    TEXT(terminalKasseDruckTerminal)                                                                         \
    WITH_STRING(terminalKasseNrTaken, names)                                                                 \
    TEXT(terminalMarkSimulated)                                                                              \
    TEXT(terminalMarkZvt)                                                                                    \
    TEXT(terminalPasswordInvalid)                                                                            \
    TEXT(terminalsConfirmDelete)                                                                             \
    TEXT(terminalsCreateNewTitle)                                                                            \
    WITH_STRING(terminalsDeleteQuestion, name)                                                               \
    TEXT(terminalsEditFormTitle)                                                                             \
    TEXT(terminalsEndOfDayQuestion)                                                                          \
    WITH_STRING(terminalSerialPortFound, port)                                                               \
    TEXT(terminalSerialPortLabel)                                                                            \
    TEXT(terminalSerialPortPath)                                                                             \
    TEXT(terminalSerialPortSearch)                                                                           \
    TEXT(terminalsInfoTextCreateEach)                                                                        \
    TEXT(terminalsInfoTextLink)                                                                              \
    TEXT(terminalsInfoTextMultiple)                                                                          \
    TEXT(terminalsNewTerminalName)                                                                           \
    TEXT(terminalsNoneCreatedYet)                                                                            \
    TEXT(terminalsOriginRefused)                                                                             \
    TEXT(terminalsOriginsAny)                                                                                \
    TEXT(terminalsOriginsNone)                                                                               \
    WITH_STRING(terminalsOriginsOnly, origins)                                                               \
    WITH_STRING(terminalsOriginsSeen, origins)                                                               \
    TEXT(terminalsOriginsTick)                                                                               \
    TEXT(terminalsPortOutOfRange)                                                                            \
    WITH_STRING(terminalsTerminal, name)                                                                     \
    TEXT(terminalsTestDescription)                                                                           \
    TEXT(terminalsTestDescriptionReal)                                                                       \
    WITH_STRING(terminalsTestFailed, reason)                                                                 \
    WITH_STRING(terminalsTestNotStarted, reason)                                                             \
    TEXT(terminalsTestRunning)                                                                               \
    TEXT(terminalsTestSucceeded)                                                                             \
    TEXT(terminalsTestSucceededReal)                                                                         \
    TEXT(terminalsTestTitle)                                                                                 \
    TEXT(terminalsTestWaiting)                                                                               \
    TEXT(terminalsTitle)                                                                                     \
    TEXT(terminalZvtNeedsNetwork)                                                                            \
    WITH_STRING(transactionChange, amount)                                                                   \
    TEXT(transactionId)                                                                                      \
    WITH_STRING(transactionIdLine, id)                                                                       \
    WITH_STRING(transactionInserted, amount)                                                                 \
    TEXT(transactionMarkSimulated)                                                                           \
    TEXT(transactionMarkTest)                                                                                \
    TEXT(transactionNoReason)                                                                                \
    TEXT(transactionOrder)                                                                                   \
    TEXT(transactionServiceCancelledByKorvaApp)                                                              \
    TEXT(transactionServiceCashOutcomeUnknown)                                                               \
    TEXT(transactionServiceCgDeviceUnavailable)                                                              \
    WITH_STRING(transactionServiceCgLastState, state)                                                        \
    TEXT(transactionServiceCgNotAvailable)                                                                   \
    TEXT(transactionServiceCgPaymentFailedAtMachine)                                                         \
    TEXT(transactionServiceCgServerOffline)                                                                  \
    TEXT(transactionServiceCgSimulatedError)                                                                 \
    TEXT(transactionServiceCgStartFailed)                                                                    \
    TEXT(transactionServiceIdInUse)                                                                          \
    TEXT(transactionServiceInvalid)                                                                          \
    TEXT(transactionServiceQueueFull)                                                                        \
    TEXT(transactionServiceRefundExceedsPayment)                                                             \
    WITH_STRING(transactionServiceReversalOnOtherTerminal, terminal)                                         \
    TEXT(transactionServiceSimulatedCard)                                                                    \
    TEXT(transactionServiceSimulatedDecline)                                                                 \
    TEXT(transactionServiceSourceTransactionNotFound)                                                        \
    TEXT(transactionServiceTerminalNotFound)                                                                 \
    TEXT(transactionServiceTransactionNotFound)                                                              \
    WITH_STRING(transactionTerminalReceipt, number)                                                          \
    WITH_STRING(transactionTrace, number)                                                                    \
    TEXT(transactionTypePayment)                                                                             \
    TEXT(transactionTypeRefund)                                                                              \
    TEXT(transactionTypeReprint)                                                                             \
    TEXT(trayKeepsRunning)                                                                                   \
    TEXT(trayOpen)                                                                                           \
    TEXT(yes)                                                                                                \
    TEXT(zvtAsking)                                                                                          \
    TEXT(zvtBusy)                                                                                            \
    TEXT(zvtCancelRefused)                                                                                   \
    TEXT(zvtCancelRequested)                                                                                 \
    TEXT(zvtCheckConnectionLost)                                                                             \
    TEXT(zvtCheckNoAnswer)                                                                                   \
    WITH_STRING(zvtDayTotal, amount)                                                                         \
    TEXT(zvtEndOfDayConnectionLost)                                                                          \
    TEXT(zvtEndOfDayNoAnswer)                                                                                \
    TEXT(zvtEndOfDayNotStarted)                                                                              \
    TEXT(zvtLaterResultRefused)                                                                              \
    WITH_STRING(zvtLinkHostNotFound, target)                                                                 \
    WITH_STRING(zvtLinkNetworkUnreachable, target)                                                           \
    WITH_STRING(zvtLinkNotAcknowledged, target)                                                              \
    WITH_STRING(zvtLinkNotOpened, target)                                                                    \
    WITH_STRING(zvtLinkRefused, target)                                                                      \
    WITH_STRING(zvtLinkTimedOut, target)                                                                     \
    TEXT(zvtNoPassword)                                                                                      \
    TEXT(zvtNoReceiptNumber)                                                                                 \
    WITH_STRING(zvtNotReached, reason)                                                                       \
    TEXT(zvtNotStartedFileProblem)                                                                           \
    TEXT(zvtOutcomeUnknown)                                                                                  \
    TEXT(zvtRefundOutcomeUnknown)                                                                            \
    WITH_STRING(zvtRefused, reason)                                                                          \
    WITH_STRING(zvtRegistrationRefused, code)                                                                \
    WITH_STRING(zvtSerialNoTerminalFound, ports)                                                             \
    WITH_STRING(zvtSerialPortAccessDenied, port)                                                             \
    WITH_STRING(zvtSerialPortBusy, port)                                                                     \
    WITH_STRING(zvtSerialPortNotFound, port)                                                                 \
    WITH_STRING(zvtSoftwareLine, value)                                                                      \
    WITH_STRING(zvtStatusLine, value)                                                                        \
    WITH_STRING(zvtTerminalIdLine, value)                                                                    \
    WITH_STRING(zvtUnbookedStatusRefused, details)
