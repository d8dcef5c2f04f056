/* Device view settings of a workstation.
   Args: workstation name (quoted), view name (quoted). Columns: AppMode. */
SELECT HostName, ViewName, AppMode FROM KSWorkstationView WHERE HostName = %s AND ViewName = %s
